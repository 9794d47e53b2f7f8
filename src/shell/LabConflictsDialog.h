#pragma once

#include <QDialog>
#include <vector>

#include "lab/LabServiceLog.h"
#include "lab/LabSync.h"

namespace varnello {

// The changes a synchronisation sent that the lab did not take, because their records had
// changed there meanwhile: record, the value here, the lab's value, who changed it and when.
// The lab's values stand; the values sent stay in the lab's history as rejected changes. The
// service log's conflicts, when there are any, follow in a list of their own.
class LabConflictsDialog : public QDialog {
    Q_OBJECT
  public:
    LabConflictsDialog(const std::vector<lab::SyncConflict>& conflicts, char decimalSeparator,
                       QWidget* parent, const std::vector<lab::EventConflict>& eventConflicts = {});
};

}  // namespace varnello
