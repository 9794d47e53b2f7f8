#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace varnello {

class LabSession;

// File, Lab Database: the connection string of the lab database (empty: none, the table
// files alone), a Test button that shows the server's version, the schema's version and the
// user's rights, and OK.
class LabDatabaseDialog : public QDialog {
    Q_OBJECT
  public:
    LabDatabaseDialog(LabSession& session, QWidget* parent);

    QString connection() const;
    // Connects with the connection string shown and reports what the lab is and allows.
    void onTestClicked();

  private:
    LabSession& session_;
    QLineEdit* connection_ = nullptr;
    QLabel* result_ = nullptr;
};

}  // namespace varnello
