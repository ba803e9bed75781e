// The window driving a scripted switch: the status query, the power boxes, a
// running sequence on a test clock, and closing with a request outstanding.
#include "tests/window/FormFixture.h"

#include "common/TimeBase.h"
#include "device/DeviceLink.h"
#include "device/HttpCli.h"
#include "window/SpinEdit.h"
#include "window/StepGrid.h"
#include "tests/settings/NewFileText.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TestWait.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

// Counts the paint events a widget receives itself (not its children's).
class TPaintCounter : public QObject
{
public:
    explicit TPaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

const QByteArray AllOff = "HTTP/1.0 200 OK\r\n\r\n<html>P60=0,P61=0,P62=0,P63=0</html>";

class TWindowDevice : public TFormFixture
{
protected:
    void TearDown() override
    {
        SetUtcClock({});
        TFormFixture::TearDown();
    }

    // Starts the window on the scripted switch, with these track sections.
    void Start(const QByteArray &tracks = {})
    {
        WriteIni("[9258]\nAddress=" + Server.Address().toLatin1() + "\n" + tracks);
        SetUtcClock([this] { return Now; });
        StartForm();
    }

    // The path of each request line so far ("/Set.cmd?CMD=...").
    QStringList Paths() const
    {
        QStringList paths;
        for (const QByteArray &request : Server.Requests())
            paths << QString::fromLatin1(request.split(' ').value(1));
        return paths;
    }

    void SetSeconds(double seconds) { Now = Start0 + seconds / 86400.0; }

    // A folder where the settings file should be written makes the save fail.
    void BlockTheSettingsFile()
    {
        ASSERT_TRUE(QFile::remove(IniPath()));
        ASSERT_TRUE(QDir(Dir.path()).mkdir("Lumistep.ini"));
    }

    QString Boxes() const
    {
        QString s;
        for (const char *name : {"CheckBoxPower1", "CheckBoxPower2", "CheckBoxPower3", "CheckBoxPower4"})
            s += Form->findChild<QCheckBox *>(name)->isChecked() ? u'1' : u'0';
        return s;
    }

    // Starts the sequence with the button, as the user does, and takes the
    // sequencer's timer out of the way so the test decides when ticks come.
    void StartSequence()
    {
        QTest::mouseClick(Find<QToolButton>("ButtonSequence"), Qt::LeftButton);
        Find<QTimer>("Timer1")->stop();
    }

    TScriptedHttpServer Server;
    const TDateTime Start0 = 46371.5;
    TDateTime Now = Start0;
};

TEST_F(TWindowDevice, CheckAsksForTheStatusAndTheReplySetsTheBoxes)
{
    Start();
    Server.AddReply("HTTP/1.0 200 OK\r\n\r\n<html>P60=1,P61=0,P62=1,P63=0</html>");
    QTest::mouseClick(Find<QPushButton>("ButtonCheck"), Qt::LeftButton);
    EXPECT_EQ(Paths(), QStringList{"/Set.cmd?CMD=GetPower"});
    EXPECT_EQ(Boxes(), "1010");
    EXPECT_FALSE(Form->DeviceLink()->RequestBusy());
    EXPECT_TRUE(Errors.isEmpty());

    // An emptied address box: the URL is formed all the same, the failure is silent.
    auto *edit = Find<QLineEdit>("Edit1");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::mouseClick(Find<QPushButton>("ButtonCheck"), Qt::LeftButton);
    EXPECT_EQ(Form->DeviceLink()->HttpCli1()->URL(), "http:///Set.cmd?CMD=GetPower");
    EXPECT_FALSE(Form->DeviceLink()->RequestBusy());
    EXPECT_EQ(Boxes(), "1010");
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(TWindowDevice, EnterPressesTheFocusedButton)
{
    Start();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    auto *check = Find<QPushButton>("ButtonCheck");
    ASSERT_EQ(QApplication::focusWidget(), check);
    Server.AddReply(AllOff);
    Server.AddReply(AllOff);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter); // the keypad's
    EXPECT_EQ(Paths(), QStringList(2, "/Set.cmd?CMD=GetPower"));

    // In the address box Enter presses nothing.
    auto *edit = Find<QLineEdit>("Edit1");
    edit->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Server.Requests().size(), 2);
}

TEST_F(TWindowDevice, AddressBoxKeepsTheFirstLineOfPastedOrDroppedText)
{
    Start();
    auto *edit = Find<QLineEdit>("Edit1");
    const QString address = Server.Address();
    const QString pasted = address + "\r\nEvil: 1\r\n";
    // Each way puts the text over the whole box.
    const struct
    {
        const char *way;
        std::function<void()> put;
    } ways[] = {
        {"Ctrl+V", [&] { QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [&] { QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"context menu", [&] {
             QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
             QApplication::sendEvent(edit, &request);
             auto *menu = edit->findChild<QMenu *>();
             ASSERT_NE(menu, nullptr);
             const QList<QAction *> actions = menu->actions();
             const auto paste = std::find_if(actions.begin(), actions.end(),
                                             [](QAction *a) { return a->text().startsWith("&Paste"); });
             ASSERT_NE(paste, actions.end());
             (*paste)->trigger();
             menu->close();
         }},
        {"drop", [&] {
             edit->clear();
             QMimeData data;
             data.setText(pasted);
             // A drag enters the box and is dropped there.
             QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(edit, &enter);
             ASSERT_TRUE(enter.isAccepted());
             QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(edit, &drop);
             EXPECT_TRUE(drop.isAccepted());
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        QApplication::clipboard()->setText(pasted);
        edit->setText("192.168.1.10");
        edit->selectAll();
        way.put();
        EXPECT_EQ(edit->text(), address);
        EXPECT_EQ(Form->Address(), address);
    }
    // Text without a line break goes in whole, where the cursor is.
    QApplication::clipboard()->setText(":8");
    edit->setText("a");
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "a:8");
    // A first line that is empty pastes nothing over the selection's place.
    QApplication::clipboard()->setText("\nx");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "");

    // What the switch gets: the request line and the listed header lines only.
    edit->setText(address);
    edit->selectAll();
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    Server.AddReply(AllOff);
    QTest::mouseClick(Find<QPushButton>("ButtonCheck"), Qt::LeftButton);
    ASSERT_EQ(Server.Requests().size(), 1);
    EXPECT_FALSE(Server.Requests()[0].contains("Evil")) << Server.Requests()[0].toStdString();
    QApplication::clipboard()->clear();
}

TEST_F(TWindowDevice, PowerBoxesSendWhatTheyShowAfterAnyMouseRelease)
{
    Start();
    const struct
    {
        const char *box;
        const char *action;
        const char *boxesAfter;
        const char *sent; // nullptr: nothing
    } cases[] = {
        {"CheckBoxPower1", "left click", "1000", "/Set.cmd?CMD=SetPower+P60=1"},
        {"CheckBoxPower2", "right click", "1000", "/Set.cmd?CMD=SetPower+P61=0"},
        {"CheckBoxPower3", "middle click", "1000", "/Set.cmd?CMD=SetPower+P62=0"},
        {"CheckBoxPower4", "space", "1001", nullptr},
        {"CheckBoxPower1", "left dragged off", "1001", "/Set.cmd?CMD=SetPower+P60=1"},
        {"CheckBoxPower1", "left click", "0001", "/Set.cmd?CMD=SetPower+P60=0"},
    };
    for (const auto &c : cases) {
        auto *box = Find<QCheckBox>(c.box);
        const qsizetype before = Server.Requests().size();
        const QString action = c.action;
        if (action == "left click")
            QTest::mouseClick(box, Qt::LeftButton);
        else if (action == "right click")
            QTest::mouseClick(box, Qt::RightButton);
        else if (action == "middle click")
            QTest::mouseClick(box, Qt::MiddleButton);
        else if (action == "space")
            QTest::keyClick(box, Qt::Key_Space);
        else {
            QTest::mousePress(box, Qt::LeftButton);
            QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(200, 200));
        }
        EXPECT_EQ(Boxes(), c.boxesAfter) << c.box << " " << c.action;
        const QStringList sent = Paths().mid(before);
        EXPECT_EQ(sent, c.sent ? QStringList{c.sent} : QStringList{}) << c.box << " " << c.action;
    }
}

TEST_F(TWindowDevice, WhileARequestIsOutstandingClicksAndTicksSendNothing)
{
    Start();
    Server.AddReply(TScriptedReply{"HTTP/1.0 200 OK\r\n\r\n<html>P60=0</html>", 0, true});
    bool nestedDone = false;
    QObject::connect(&Server, &TScriptedHttpServer::RequestReceived, &Server, [&] {
        // Inside the wait of the query: the box toggles but sends nothing.
        QTest::mouseClick(Find<QCheckBox>("CheckBoxPower2"), Qt::LeftButton);
        QTest::mouseClick(Find<QPushButton>("ButtonCheck"), Qt::LeftButton);
        nestedDone = true;
        Server.ReleaseHeld();
    }, Qt::SingleShotConnection);
    QTest::mouseClick(Find<QPushButton>("ButtonCheck"), Qt::LeftButton);
    EXPECT_TRUE(nestedDone);
    EXPECT_EQ(Paths(), QStringList{"/Set.cmd?CMD=GetPower"});
    EXPECT_EQ(Boxes(), "0100"); // the box keeps the state the click gave it
    EXPECT_FALSE(Form->DeviceLink()->RequestBusy());
}

TEST_F(TWindowDevice, SequenceSwitchesTheEnabledTracksThatMove)
{
    // 1: 1 s on, 1 s off. 2: disabled, inverted, half-second steps. 3: three steps,
    // so its wrap asks for "on" again. 4: one step of 3 s, switched on at each wrap.
    Start("[Track1]\nSequence=1,1\n"
          "[Track2]\nEnable=0\nInvert=1\nSequence=0.5,0.5\n"
          "[Track3]\nSequence=1,1,1\n"
          "[Track4]\nSequence=3\n");
    StartSequence();
    EXPECT_TRUE(Find<QToolButton>("ButtonSequence")->isChecked());
    EXPECT_FALSE(Find<QPushButton>("ButtonCheck")->isEnabled());
    EXPECT_TRUE(Find<TStepGrid>("StringGrid1")->hasFocus() || !QApplication::activeWindow());
    EXPECT_EQ(Find<TStepGrid>("StringGrid3")->CurrentCol(), 0);
    EXPECT_EQ(Paths(), QStringList{"/Set.cmd?CMD=SetPower+P60=1+P61=0+P62=1+P63=1"});

    // A tick repaints the window when a track moved, and only then.
    TPaintCounter paints(Form.get());
    QApplication::processEvents();
    const struct
    {
        double seconds;
        const char *sent; // nullptr: nothing
        int currentCol3;  // track 3's current column afterwards
        bool repainted;
    } ticks[] = {
        {0.45, nullptr, 0, false},
        {0.5, nullptr, 0, true}, // only the disabled track moved
        {0.95, nullptr, 0, false},
        {1.0, "/Set.cmd?CMD=SetPower+P60=0+P62=0", 1, true}, // equal counts as reached
        {2.0, "/Set.cmd?CMD=SetPower+P60=1+P62=1", 2, true},
        {3.0, "/Set.cmd?CMD=SetPower+P60=0+P62=1+P63=1", 0, true}, // wraps send again
        {10.0, "/Set.cmd?CMD=SetPower+P60=1+P62=0+P63=1", 1, true}, // a stall moves one step
        {10.05, nullptr, 1, false},
    };
    for (const auto &t : ticks) {
        const qsizetype before = Server.Requests().size();
        SetSeconds(t.seconds);
        paints.Count = 0;
        Form->Timer1Timer();
        EXPECT_EQ(paints.Count > 0, t.repainted) << t.seconds;
        EXPECT_EQ(Paths().mid(before), t.sent ? QStringList{t.sent} : QStringList{}) << t.seconds;
        EXPECT_EQ(Find<TStepGrid>("StringGrid3")->CurrentCol(), t.currentCol3) << t.seconds;
        EXPECT_FALSE(Form->Ticking()) << t.seconds;
    }
    EXPECT_EQ(Form->GetTracks()[1].StepIndex, 1); // the disabled track moved at every tick after 0.5 s

    // Stop sends nothing; a new start restarts every track at step 0.
    QTest::mouseClick(Find<QToolButton>("ButtonSequence"), Qt::LeftButton);
    EXPECT_TRUE(Find<QPushButton>("ButtonCheck")->isEnabled());
    EXPECT_FALSE(Find<QTimer>("Timer1")->isActive());
    const qsizetype before = Server.Requests().size();
    SetSeconds(20.0);
    StartSequence();
    EXPECT_EQ(Paths().mid(before), QStringList{"/Set.cmd?CMD=SetPower+P60=1+P61=0+P62=1+P63=1"});
    for (const TPowerTrack &track : Form->GetTracks()) {
        EXPECT_EQ(track.StepIndex, 0);
        EXPECT_EQ(track.StepStart, Now);
    }
}

TEST_F(TWindowDevice, ShrunkStepCountSendsTheTrackToItsFirstStep)
{
    Start();
    StartSequence();
    for (int s = 1; s <= 5; ++s) {
        SetSeconds(s);
        Form->Timer1Timer();
    }
    ASSERT_EQ(Form->GetTracks()[0].StepIndex, 5);
    auto *steps = Find<TSpinEdit>("SpinEdit1");
    steps->SetValue(3);
    EXPECT_EQ(Find<TStepGrid>("StringGrid1")->ColCount(), 3);
    const qsizetype before = Server.Requests().size();
    SetSeconds(5.05); // the step has not run out, but it no longer exists
    Form->Timer1Timer();
    EXPECT_EQ(Form->GetTracks()[0].StepIndex, 0);
    EXPECT_EQ(Paths().mid(before), QStringList{"/Set.cmd?CMD=SetPower+P60=1"});
}

TEST_F(TWindowDevice, ATickDuringTheWaitReturnsAtOnce)
{
    Start();
    StartSequence();
    Server.AddReply(TScriptedReply{AllOff, 0, true});
    QObject::connect(&Server, &TScriptedHttpServer::RequestReceived, &Server, [&] {
        SetSeconds(5.0); // every step has run out, but this tick is nested
        Form->Timer1Timer();
        Server.ReleaseHeld();
    }, Qt::SingleShotConnection);
    SetSeconds(1.0);
    Form->Timer1Timer();
    EXPECT_EQ(Server.Requests().size(), 2); // the start and the first tick's
    for (const TPowerTrack &track : Form->GetTracks())
        EXPECT_EQ(track.StepIndex, 1);
}

TEST_F(TWindowDevice, StopDuringTheStartRequestLeavesTheSequenceStopped)
{
    Start();
    Server.AddReply(TScriptedReply{AllOff, 0, true});
    auto *button = Find<QToolButton>("ButtonSequence");
    QObject::connect(&Server, &TScriptedHttpServer::RequestReceived, &Server, [&] {
        QTest::mouseClick(button, Qt::LeftButton); // stop, inside the start's wait
        Server.ReleaseHeld();
    }, Qt::SingleShotConnection);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(Find<QTimer>("Timer1")->isActive());
    EXPECT_TRUE(Find<QPushButton>("ButtonCheck")->isEnabled());
}

TEST_F(TWindowDevice, ClosingWhileRunningSendsNothingAndKeepsTheTracks)
{
    Start("[Track1]\nSequence=1,2.5\n");
    StartSequence();
    SetSeconds(1.0);
    Form->Timer1Timer();
    const qsizetype before = Server.Requests().size();
    ASSERT_TRUE(CloseForm());
    EXPECT_EQ(Server.Requests().size(), before);
    EXPECT_TRUE(ReadIni().contains("[Track1]\nSequence=1.0,2.5\n")) << ReadIni().toStdString();

    // The sequencer's timer is not stopped by the close; a tick that still comes
    // moves the tracks but sends nothing.
    SetSeconds(5.0);
    Form->Timer1Timer();
    EXPECT_EQ(Form->GetTracks()[0].StepIndex, 0);
    EXPECT_EQ(Server.Requests().size(), before);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

TEST_F(TWindowDevice, ClosingFromInsideTheWaitAbandonsTheRequestAndSaves)
{
    Start();
    Server.AddReply(TScriptedReply{"HTTP/1.0 200 OK\r\n\r\n<html>P60=1</html>", 0, true});
    bool closed = false;
    QObject::connect(&Server, &TScriptedHttpServer::RequestReceived, &Server, [&] { closed = CloseForm(); },
            Qt::SingleShotConnection);
    QTest::mouseClick(Find<QPushButton>("ButtonCheck"), Qt::LeftButton);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(Form->DeviceLink()->RequestBusy());
    EXPECT_TRUE(ReadIni().contains("Address=" + Server.Address().toLatin1())) << ReadIni().toStdString();
    Server.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] { return Server.OpenConnectionCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Boxes(), "0000"); // the late reply reached nothing
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

TEST_F(TWindowDevice, AfterAFailedSaveTheWindowDrivesTheSwitchAndTheNextCloseSaves)
{
    Start("[Track2]\nSequence=2,3\n");
    BlockTheSettingsFile();
    EXPECT_FALSE(CloseForm());
    EXPECT_EQ(Errors.size(), 1);

    Server.AddReply("HTTP/1.0 200 OK\r\n\r\n<html>P60=1,P61=0,P62=1,P63=1</html>");
    QTest::mouseClick(Find<QPushButton>("ButtonCheck"), Qt::LeftButton);
    EXPECT_EQ(Paths(), QStringList{"/Set.cmd?CMD=GetPower"});
    EXPECT_EQ(Boxes(), "1011");

    // A running sequence switches the outlets again.
    StartSequence();
    EXPECT_EQ(Paths().size(), 2);

    ASSERT_TRUE(QDir(Dir.path()).rmdir("Lumistep.ini"));
    ASSERT_TRUE(CloseForm());
    EXPECT_EQ(Errors.size(), 1);
    const QByteArray saved = ReadIni();
    EXPECT_TRUE(saved.contains("Address=" + Server.Address().toLatin1())) << saved.toStdString();
    EXPECT_TRUE(saved.contains(NewFileText("[Track2]\nEnable=1\nInvert=0\nSequence=2.0,3.0\n"))) << saved.toStdString();
}

TEST_F(TWindowDevice, FailedSaveFromInsideTheWaitLeavesTheWindowWorking)
{
    Start();
    BlockTheSettingsFile();
    Server.AddReply(TScriptedReply{"HTTP/1.0 200 OK\r\n\r\n<html>P60=1</html>", 0, true});
    bool closed = true;
    QObject::connect(&Server, &TScriptedHttpServer::RequestReceived, &Server, [&] { closed = CloseForm(); },
            Qt::SingleShotConnection);
    QTest::mouseClick(Find<QPushButton>("ButtonCheck"), Qt::LeftButton);
    EXPECT_FALSE(closed);
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_FALSE(Form->DeviceLink()->RequestBusy());
    // The abandoned request's late reply reaches nothing; the next one works.
    Server.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] { return Server.OpenConnectionCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Boxes(), "0000");
    Server.AddReply("HTTP/1.0 200 OK\r\n\r\n<html>P61=1</html>");
    QTest::mouseClick(Find<QPushButton>("ButtonCheck"), Qt::LeftButton);
    EXPECT_EQ(Paths().size(), 2);
    EXPECT_EQ(Boxes(), "0100");
}

} // namespace
