// Text crossing between the tables' code page, the core's UTF-8 and Qt: table values, regional
// dates and messages show exactly their letters. The fixtures build the regional formats from
// named locales, as the program builds them from the system's; ctest also runs this program
// with LC_ALL=ar_EG.UTF-8, which Qt reads whether or not the machine has that locale.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "common/Error.h"
#include "datastore/DataModule.h"
#include "graphs/PointChart.h"
#include "platform/RegionalSettings.h"
#include "platform/TableText.h"
#include "shell/GraphPanel.h"
#include "shell/LookupComboBox.h"
#include "shell/ShellTestSupport.h"
#include "shell/TableGrid.h"

namespace varnello {
namespace {

using testing_support::RecordingMessageBoxes;

// "ä€µ" in the tables' code page and as Qt text.
constexpr const char* kTableBytes = "\xE4\x80\xB5";
const QString kLetters = QStringLiteral("ä€µ");

TEST(QtText, ConvertsEachKindOfCoreTextToAndFromQt) {
    EXPECT_EQ(fromTableText(kTableBytes), kLetters);
    EXPECT_EQ(toTableText(kLetters), kTableBytes);
    EXPECT_EQ(toTableText(QStringLiteral("ä\u200F\U0001F600")), "\xE4??")
        << "characters the code page lacks become '?'";
    EXPECT_EQ(fromCoreText("\xC3\xA4\xE2\x82\xAC\xC2\xB5"), kLetters);
    EXPECT_EQ(toCoreText(kLetters), "\xC3\xA4\xE2\x82\xAC\xC2\xB5");
    EXPECT_EQ(fromFieldText(FieldType::String, kTableBytes), kLetters);
    EXPECT_EQ(fromFieldText(FieldType::DateTime, "5\xE2\x80\x8F/1"), QStringLiteral("5\u200F/1"))
        << "the texts of other fields are UTF-8";
    EXPECT_EQ(toFieldText(FieldType::String, kLetters), kTableBytes);
    EXPECT_EQ(toFieldText(FieldType::Integer, kLetters), toCoreText(kLetters));
}

TEST(QtText, MessageBoxesShowMarkupAsPlainText) {
    testing_support::ensureApplication();
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        shown = label->text();
        format = label->textFormat();
        box->accept();
    });
    QtMessageBoxes boxes;
    boxes.show(MessageKind::Error, QStringLiteral("Varnello"), QStringLiteral("<b>ä€µ</b>"));
    EXPECT_EQ(shown, QStringLiteral("<b>ä€µ</b>"));
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(QtText, TheAmplifierComboQuotesTypedLettersInItsError) {
    testing_support::ensureApplication();
    DataModule dm{"/nonexistent", nullptr, nullptr};
    PointChart chart;
    RecordingMessageBoxes messages;
    GraphPanel panel(dm, chart, messages, nullptr);
    panel.findChild<QComboBox*>(QStringLiteral("cbAmplifiers"))->setEditText(kLetters);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, QStringLiteral("'ä€µ' is not a valid integer value."));
}

struct LocaleCase {
    const char* name;  // "system" for the locale the environment gives
    const char* date;  // 5 January 2021 as the grid shows it; nullptr: not checked exactly
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name;
}

// Gain records shown in a grid and instruments in a lookup box, with the regional formats of
// a locale.
class TextUnderLocale : public testing::TestWithParam<LocaleCase> {
  protected:
    TextUnderLocale() {
        const QLocale locale = std::string_view(GetParam().name) == "system"
                                   ? QLocale::system()
                                   : QLocale(QString::fromLatin1(GetParam().name));
        dm.setRegionalFormats(regionalFormatsOf(locale));
        Table& gain = dm.gainData;
        gain.emptyTable();
        gain.append();
        gain.setString(0, kTableBytes);
        gain.setDateTime(1, 44201.0);  // 5 January 2021
        gain.setInteger(2, 1);
        gain.post();
        grid.resize(600, 300);
        grid.show();
        grid.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
    }

    QString cell(int row, int column) {
        return grid.model()->data(grid.model()->index(row, column)).toString();
    }
    QLineEdit* openEditor(int row, int column) {
        grid.setCurrentIndex(grid.model()->index(row, column));
        QTest::keyClick(&grid, Qt::Key_F2);
        return qobject_cast<QLineEdit*>(QApplication::focusWidget());
    }

    const bool applicationReady = (testing_support::ensureApplication(), true);
    DataModule dm{"/nonexistent", nullptr, nullptr};
    RecordingMessageBoxes messages;
    TableGrid grid{dm.gainDataSource, messages};
};

// Right-to-left and left-to-right marks, which some regional dates carry.
QString withoutMarks(QString text) {
    return text.remove(QChar(0x200F)).remove(QChar(0x200E)).remove(QChar(0x061C));
}

TEST_P(TextUnderLocale, GridShowsTableValuesAndRegionalDatesLetterForLetter) {
    EXPECT_EQ(cell(0, 0), kLetters);
    const QString date = cell(0, 1);
    EXPECT_FALSE(date.contains(u'â')) << date.toStdString();
    EXPECT_FALSE(date.contains(QChar::ReplacementCharacter)) << date.toStdString();
    if (GetParam().date != nullptr) {
        EXPECT_EQ(date, QString::fromUtf8(GetParam().date));
    } else {
        const QString plain = withoutMarks(date);
        EXPECT_TRUE(plain.contains(u'5') && plain.contains(u'1') &&
                    plain.contains(QLatin1String("21")))
            << date.toStdString();
    }
}

TEST_P(TextUnderLocale, ADateTypedAsTheGridShowsItReadsBack) {
    const QString shown = cell(0, 1);
    QLineEdit* editor = openEditor(0, 1);
    ASSERT_NE(editor, nullptr);
    QString typed = shown;
    typed[shown.indexOf(u'5')] = u'6';  // the day: no year of the century holds a 5
    editor->setText(typed);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(messages.boxes.empty()) << messages.boxes[0].text.toStdString();
    EXPECT_EQ(dm.gainData.asDateTime(1), 44202.0);
}

TEST_P(TextUnderLocale, AnErrorBoxShowsTheTypedLetters) {
    QLineEdit* editor = openEditor(0, 1);
    ASSERT_NE(editor, nullptr);
    editor->setText(kLetters);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(messages.boxes[0].text, QStringLiteral("'ä€µ' is not a valid date and time."));
}

TEST_P(TextUnderLocale, AnErrorBoxShowsATableValueThatDoesNotConvert) {
    // An instrument key read as a number: the message quotes the table's bytes as letters.
    try {
        dm.gainData.asInteger(0);
        FAIL() << "the key is no number";
    } catch (const Error& error) {
        showDefaultError(messages, error);
    }
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text,
              QStringLiteral("'ä€µ' is not a valid integer value for field 'MachineID'"));
}

TEST_P(TextUnderLocale, LookupBoxListsTableValuesLetterForLetter) {
    Table& specs = dm.massSpecs;
    specs.append();
    specs.setString(0, "\xB5");
    specs.setString(1, kTableBytes);
    specs.post();
    LookupComboBox box(&dm.massSpecsSource, "MachineID", "Machine", &messages);
    ASSERT_GT(box.count(), 0);
    EXPECT_EQ(box.itemText(box.count() - 1), kLetters);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, TextUnderLocale,
    // ar_EG's right-to-left marks are left out: shown left to
    // right, they would scramble the date.
    testing::Values(LocaleCase{"C", nullptr}, LocaleCase{"en_US", "1/5/21"},
                    LocaleCase{"de_DE", "05.01.21"}, LocaleCase{"fr_CH", "05.01.21"},
                    LocaleCase{"tr_TR", "5.01.2021"}, LocaleCase{"ar_EG", "5/1/2021"},
                    LocaleCase{"fa_IR", "2021/1/5"}, LocaleCase{"ja_JP", "2021/01/05"},
                    LocaleCase{"system", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varnello
