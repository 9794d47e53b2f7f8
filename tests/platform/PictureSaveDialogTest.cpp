/*
 * Drives QtPictureSaveDialog under an offscreen QApplication, with message boxes replaced by a
 * recorder whose answer the test sets. choose() schedules a zero-delay timer that fires inside
 * dialog.choose() while the dialog is shown. The timer records the file name the dialog proposes,
 * then lets the test's callback accept, reject or change the dialog; dialog.choose() returns the
 * chosen path or nullopt. The tests cover the dialog's fixed setup, the question asked before
 * creating a new file, suffixes that follow the chosen filter, and the preview labels.
 */
#include "platform/PictureSaveDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <filesystem>
#include <vector>

#include "graphs/PointChart.h"
#include "platform/ChartPicture.h"
#include "platform/MessageBoxes.h"
#include "support/OffscreenApplication.h"
#include "support/ScratchFolder.h"

namespace varnello {
namespace {

using testing_support::ScratchFolder;

// Records every box shown and answers each one with `answer`, so tests can both inspect the
// questions asked and decide them.
struct RecordingBoxes : MessageBoxes {
    bool show(MessageKind kind, const QString& caption, const QString& text) override {
        shown.push_back({kind, caption, text});
        return answer;
    }
    struct Box {
        MessageKind kind;
        QString caption;
        QString text;
    };
    std::vector<Box> shown;
    bool answer = true;
};

class PictureSaveDialogTest : public testing::Test {
  protected:
    // Runs the dialog; `answer` acts on it once it is shown, and sees what it proposes.
    std::optional<std::string> choose(const std::function<void(QFileDialog&)>& answer) {
        // The zero-delay timer fires when the event loop next runs, which the test expects to
        // happen inside dialog.choose() while the dialog is open.
        QTimer::singleShot(0, [&] {
            QFileDialog& shown = dialog.dialog();
            // value(0) gives an empty string when nothing is selected.
            proposed = shown.selectedFiles().value(0).toStdString();
            answer(shown);
        });
        return dialog.choose(folder.path().string());
    }

    // Members are built in declaration order, so the QApplication exists before the dialog widget
    // below is constructed.
    bool application_ = testing_support::ensureOffscreenApplication<QApplication>();  // first
    ScratchFolder folder{"varnello-dialog"};
    RecordingBoxes boxes;
    QtPictureSaveDialog dialog{boxes, nullptr};
    std::string proposed;
};

TEST_F(PictureSaveDialogTest, IsQtsOwnJpegSaveDialog) {
    const QFileDialog& d = dialog.dialog();
    EXPECT_EQ(d.objectName(), "SavePictureDialog1");
    EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(d.nameFilters(), (QStringList{"JPEG Image File (*.jpg)", "PNG Image File (*.png)",
                                            "SVG Drawing (*.svg)", "PDF Document (*.pdf)"}));
    EXPECT_EQ(d.selectedNameFilter(), "JPEG Image File (*.jpg)");
    // The default suffix is upper-case "JPG" while the filter pattern is lower-case, so a typed
    // name without extension ends in ".JPG".
    EXPECT_EQ(d.defaultSuffix(), "JPG");
    EXPECT_EQ(dialog.chosenKind(), PictureKind::Jpeg);
    EXPECT_FALSE(d.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_FALSE(d.testOption(QFileDialog::ReadOnly));
    EXPECT_TRUE(d.isSizeGripEnabled());
}

TEST_F(PictureSaveDialogTest, ProposesChartJpgThenTheLastFileAndAsksBeforeCreatingOne) {
    const auto chosen = choose([](QFileDialog& d) {
        // A bare name with no extension; the dialog adds the default suffix, giving gain.JPG.
        d.selectFile("gain");
        static_cast<QDialog&>(d).accept();  // as the Save button does
    });
    EXPECT_EQ(proposed, (folder / "Chart.jpg").string());
    const std::string expected = (folder / "gain.JPG").string();
    EXPECT_EQ(chosen, expected);
    // Exactly one box: the confirmation asked because gain.JPG does not yet exist in the scratch
    // folder.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Confirm);
    EXPECT_EQ(boxes.shown[0].text, "gain.JPG does not exist.\nDo you want to create it?");

    // Declining the new file keeps the dialog open; cancelling it then changes nothing.
    boxes.answer = false;
    bool stayedOpen = false;
    const auto cancelled = choose([&](QFileDialog& d) {
        d.selectFile("other");
        static_cast<QDialog&>(d).accept();  // as the Save button does
        // Checked right after accept: a declined confirmation leaves the dialog visible.
        stayedOpen = d.isVisible();
        d.reject();
    });
    // The second run proposes the file chosen in the first run instead of Chart.jpg.
    EXPECT_EQ(proposed, expected);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(cancelled, std::nullopt);
    // The rejected run leaves the last chosen file name as it was.
    EXPECT_EQ(dialog.fileName(), expected);
}

// Another filter brings its suffix, and the proposed name takes its extension.
TEST_F(PictureSaveDialogTest, AnotherFilterChangesTheSuffixAndTheProposedExtension) {
    const auto chosen = choose([](QFileDialog& d) {
        d.selectNameFilter("SVG Drawing (*.svg)");
        // The signal is emitted by hand, as a user's choice in the filter box would, so the
        // dialog's handler for it runs.
        emit d.filterSelected("SVG Drawing (*.svg)");
        static_cast<QDialog&>(d).accept();
    });
    // The proposed Chart name keeps its stem and takes .svg.
    EXPECT_EQ(chosen, (folder / "Chart.svg").string());
    // Lower-case here, unlike JPEG's "JPG".
    EXPECT_EQ(dialog.dialog().defaultSuffix(), "svg");
    EXPECT_EQ(dialog.chosenKind(), PictureKind::Svg);
}

TEST_F(PictureSaveDialogTest, PreviewsTheSelectedPictureWithItsSize) {
    PointChart chart;
    chart.setSize(592, 379);
    const std::string picture = (folder / "chart.jpg").string();
    // With both size arguments zero, the picture takes the chart's own size, as the expected 592 x
    // 379 shows; the later call with 300 and 200 gives 300 x 200.
    exportChartJpeg(chart, picture, false, JpegPerformance::BestQuality, 80, 0, 0, {});
    QFileDialog& d = dialog.dialog();
    // Emitting currentChanged by hand runs the preview as selecting the file in the list would.
    emit d.currentChanged(QString::fromStdString(picture));
    auto* size = d.findChild<QLabel*>("PreviewSize");
    auto* preview = d.findChild<QLabel*>("PreviewPicture");
    ASSERT_TRUE(size && preview);
    EXPECT_EQ(size->text(), "592 x 379");
    EXPECT_FALSE(preview->pixmap().isNull());
    // A folder is not a picture, so the size label is cleared.
    emit d.currentChanged(QString::fromStdString(folder.path().string()));
    EXPECT_EQ(size->text(), "");

    // The file proposed on opening is previewed at once.
    exportChartJpeg(chart, (folder / "Chart.jpg").string(), false, JpegPerformance::BestQuality, 80,
                    300, 200, {});
    QString shown;
    // The callback reads the label before rejecting, so it sees the preview made when the dialog
    // opened on Chart.jpg.
    choose([&](QFileDialog& open) {
        shown = size->text();
        open.reject();
    });
    EXPECT_EQ(shown, "300 x 200");
}

}  // namespace
}  // namespace varnello
