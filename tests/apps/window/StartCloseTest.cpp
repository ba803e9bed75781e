// Start-up from the settings file and the save at close, through the window.
#include "tests/window/FormFixture.h"

#include "common/NumberRule.h"
#include "device/DeviceLink.h"
#include "tests/settings/NewFileText.h"
#include "window/RegionalSettings.h"
#include "window/SpinEdit.h"
#include "window/StepGrid.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using TStartClose = TFormFixture;

// Tells the program that the user changed the regional settings, as the system
// does: Qt's LocaleChange to the application on Linux; on Windows WM_SETTINGCHANGE
// "intl", handed to the native event filters the way Qt's windows platform hands
// them every message a window gets.
void TellRegionalSettingsChanged()
{
#ifdef _WIN32
    WatchRegionalSettings();
    MSG message{};
    message.message = WM_SETTINGCHANGE;
    message.lParam = LPARAM(L"intl");
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &message, &result);
#else
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &change);
#endif
}

TEST_F(TStartClose, StoredTracksAndAddressComeBackAfterAClose)
{
    WriteIni("; my switch\n"
             "[9258]\nAddress=10.0.0.7:8080\nUnitTime=0.25\n"
             "[Track2]\nEnable=0\nInvert=1\nSequence=2,0.5,x\n"
             "[Track4]\nSequence=0.1,3\n");
    StartForm();
    EXPECT_EQ(Find<QLineEdit>("Edit1")->text(), "10.0.0.7:8080");
    EXPECT_EQ(Form->Address(), "10.0.0.7:8080");
    EXPECT_EQ(Form->UnitTime(), 0.25);

    auto *grid2 = Find<TStepGrid>("StringGrid2");
    EXPECT_FALSE(Find<QCheckBox>("CheckboxEnable2")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("CheckBoxInv2")->isChecked());
    EXPECT_EQ(Find<TSpinEdit>("SpinEdit2")->Value(), 3);
    ASSERT_EQ(grid2->ColCount(), 3);
    const char *labels[] = {"0", "1", "0"};
    const char *cells[] = {"2.0", "0.5", "1.0"};
    const int widths[] = {80, 20, 40};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(grid2->Cell(c, 0), labels[c]) << c;
        EXPECT_EQ(grid2->Cell(c, 1), cells[c]) << c;
        EXPECT_EQ(grid2->ColWidth(c), widths[c]) << c;
    }
    EXPECT_EQ(Find<TStepGrid>("StringGrid1")->ColCount(), 8);
    EXPECT_EQ(Find<TStepGrid>("StringGrid4")->ColWidth(0), 4); // 0.1 s, not yet snapped

    ASSERT_TRUE(CloseForm());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
    const QByteArray saved = ReadIni();
    EXPECT_TRUE(saved.startsWith("; my switch\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Sequence=2.0,0.5,1.0")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Sequence=0.1,3.0")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("UnitTime=0.25")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("Password")) << saved.toStdString();

    // The next run shows the tracks as they were at close.
    Form.reset();
    StartForm();
    EXPECT_EQ(Find<TStepGrid>("StringGrid2")->ColCount(), 3);
    EXPECT_FALSE(Find<QCheckBox>("CheckboxEnable2")->isChecked());
    EXPECT_EQ(Find<TStepGrid>("StringGrid4")->Cell(1, 1), "3.0");
}

TEST_F(TStartClose, TypedAddressIsUsedAtOnceAndStoredEmptyIsNot)
{
    StartForm();
    auto *edit = Find<QLineEdit>("Edit1");
    EXPECT_EQ(edit->text(), "192.168.1.10");
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "x");
    EXPECT_EQ(Form->Address(), "192.168.1.10x");
    // Undoing is an edit too, also back to the text the program put there.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(edit->text().toStdString(), "192.168.1.10");
    EXPECT_EQ(Form->Address().toStdString(), "192.168.1.10");

    edit->selectAll();
    QTest::keyClicks(edit, "127.0.0.1:81");
    EXPECT_EQ(Form->Address(), "127.0.0.1:81");
    ASSERT_TRUE(CloseForm());
    EXPECT_TRUE(ReadIni().contains(NewFileText("Address=127.0.0.1:81\n"))) << ReadIni().toStdString();

    Form.reset();
    StartForm();
    edit = Find<QLineEdit>("Edit1");
    EXPECT_EQ(edit->text(), "127.0.0.1:81");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(Form->Address(), "");
    ASSERT_TRUE(CloseForm());
    EXPECT_TRUE(ReadIni().contains(NewFileText("Address=127.0.0.1:81\n"))) << ReadIni().toStdString();
}

TEST_F(TStartClose, FailedSavesKeepTheWindowWorkingUntilTheThirdClose)
{
    const struct
    {
        const char *name;
        std::function<void()> breakSave;
        QString error;
    } cases[] = {
        {"settings path taken by a folder", [this] { ASSERT_TRUE(QDir(Dir.path()).mkdir("Lumistep.ini")); },
         QDir::toNativeSeparators(IniPath()) + QString::fromUtf8(" に書き込めません.")},
        // An error before the first write must not leave the close failing forever.
        {"track out of step with its grid", [this] { Find<TStepGrid>("StringGrid1")->SetColCount(3); },
         "Range check error."},
    };
    for (const auto &c : cases) {
        StartForm();
        c.breakSave();
        // Each failed save is shown, and the window goes on with its receive
        // stream; the next close tries again.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            EXPECT_FALSE(CloseForm()) << c.name << attempt;
            EXPECT_TRUE(Form->isVisible()) << c.name << attempt;
            EXPECT_EQ(Errors, QStringList(attempt, c.error)) << c.name << attempt;
            EXPECT_TRUE(Form->DeviceLink()->HasReceiveStream()) << c.name << attempt;
        }
        // Told twice, the user closes once more: the window closes unsaved.
        EXPECT_TRUE(CloseForm()) << c.name;
        EXPECT_EQ(Errors.size(), 2) << c.name;
        EXPECT_FALSE(Form->DeviceLink()->HasReceiveStream()) << c.name;
        EXPECT_FALSE(QFileInfo(IniPath()).isFile()) << c.name;
        Form.reset();
        Errors.clear();
        QDir(IniPath()).removeRecursively();
    }
}

TEST_F(TStartClose, TheDecimalSeparatorAloneReadsZero)
{
    WriteIni("[Track3]\nEnable=.\nInvert=-.\nSequence=.,2,+.e5\n");
    StartForm();
    EXPECT_FALSE(Find<QCheckBox>("CheckboxEnable3")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("CheckBoxInv3")->isChecked());
    auto *grid = Find<TStepGrid>("StringGrid3");
    ASSERT_EQ(grid->ColCount(), 3);
    EXPECT_EQ(Form->GetTracks()[2].Durations, (std::vector<double>{0.0, 2.0, 0.0}));
    EXPECT_EQ(grid->Cell(0, 1), "0.0");
    EXPECT_EQ(grid->Cell(2, 1), "0.0");
    ASSERT_TRUE(CloseForm());
    EXPECT_TRUE(ReadIni().contains("[Track3]\nEnable=0\nInvert=0\nSequence=0.0,2.0,0.0\n")) << ReadIni().toStdString();
}

TEST_F(TStartClose, BadStoredDurationDoesNotStopTheOtherTracks)
{
    WriteIni("[Track1]\nSequence=1e12,-3\n[Track2]\nSequence=4\n[9258]\nUnitTime=0\n");
    StartForm();
    EXPECT_EQ(Form->UnitTime(), 0.5);
    EXPECT_EQ(Find<TStepGrid>("StringGrid1")->ColCount(), 2);
    EXPECT_EQ(Find<TStepGrid>("StringGrid2")->Cell(0, 1), "4.0");
    EXPECT_EQ(Find<TStepGrid>("StringGrid2")->ColWidth(0), 160);
    EXPECT_TRUE(Form->DeviceLink()->HasReceiveStream());

    // A plain click re-reads the grid: the odd durations snap into range.
    auto *grid = Find<TStepGrid>("StringGrid1");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(grid->Cell(0, 1), "3600.0");
    EXPECT_EQ(grid->Cell(1, 1), "0.5");
}

TEST_F(TStartClose, RegionalSettingsChangeTakesTheDecimalSeparatorAgain)
{
    StartForm();
    const QString system = QLocale::system().decimalPoint();
    const QChar expected = system.size() == 1 ? system[0] : QChar(u'.');
    EXPECT_EQ(Form->DecimalSeparator(), expected); // taken at start
    Form->SetDecimalSeparator(expected == u'.' ? u',' : u'.');
    TellRegionalSettingsChanged();
    EXPECT_EQ(Form->DecimalSeparator(), expected);
    // The step count editors take it too: only that separator can be typed.
    auto *steps = Find<TSpinEdit>("SpinEdit1");
    steps->findChild<QLineEdit *>()->clear();
    QTest::keyClicks(steps, QStringLiteral(".,"));
    EXPECT_EQ(steps->text(), QString(expected));
}

#ifdef _WIN32
// A change in Windows' regional settings while the window is open: the window
// takes the new separator, and the old one again when it comes back.
TEST_F(TStartClose, WindowsRegionalSettingsChangeReachesTheWindow)
{
    StartForm();
    wchar_t before[8] = {};
    ASSERT_GT(::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, before, 8), 1);
    const auto restore = qScopeGuard([&before] { ::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, before); });
    for (const wchar_t *separator : {before[0] == L',' ? L"." : L",", static_cast<const wchar_t *>(before)}) {
        ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator));
        TellRegionalSettingsChanged();
        EXPECT_EQ(Form->DecimalSeparator(), QChar(separator[0]));
    }
}
#endif

} // namespace
