// The main window: layout, start-up, shutdown and the wiring of every handler.
#include "window/Form1.h"

#include "common/NumberRule.h"
#include "common/TimeBase.h"
#include "device/DeviceLink.h"
#include "device/HttpCli.h"
#include "device/PowerStatus.h"
#include "sequencer/SequencerEngine.h"
#include "settings/Settings.h"
#include "window/AddressEdit.h"
#include "window/ErrorBox.h"
#include "window/PowerBox.h"
#include "window/RegionalSettings.h"
#include "window/SpinEdit.h"
#include "window/StepGrid.h"
#include "window/TrackRow.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

#include <limits>

namespace {

// Client size as the window is designed; the first show sets the height to 270,
// just below the fourth track row.
constexpr int DesignClientWidth = 563;
constexpr int DesignClientHeight = 412;
constexpr int ShownClientHeight = 270;

// Grids stand at x 136 and reach to 2 pixels short of the right edge.
constexpr int GridRightMargin = 2;

QString Numbered(const char *name, int n)
{
    return QString::fromLatin1(name) + QString::number(n);
}

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &caption, int left, int top)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->move(left, top);
    label->adjustSize();
    return label;
}

template <typename T>
int TagOf(const T *sender)
{
    return sender->property("Tag").toInt();
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent), FUnitTime(DefaultUnitTime)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Lumistep"));
    CreateControls();
    SetDecimalSeparator(DecimalSeparatorOf(SystemDecimalPoint()));
    ConnectHandlers();
    RunHandler(this, [this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // Leaving without a close (the session ends): drop any exchange before the
    // controls it might report to go away.
    if (FDeviceLink->HasReceiveStream())
        FDeviceLink->ReleaseReceiveStream();
}

QString TForm1::Address() const
{
    return FDeviceLink->Address();
}

void TForm1::SetDecimalSeparator(QChar separator)
{
    FDecimalSeparator = separator;
    for (TSpinEdit *steps : SpinEdit)
        steps->SetDecimalSeparator(separator);
}

void TForm1::CreateControls()
{
    resize(DesignClientWidth, DesignClientHeight);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TickMs);
    Timer1->setTimerType(Qt::PreciseTimer);

    FDeviceLink = new TDeviceLink(this);
    FDeviceLink->setObjectName(QStringLiteral("DeviceLink"));

    ButtonSequence = new QToolButton(this);
    ButtonSequence->setObjectName(QStringLiteral("ButtonSequence"));
    ButtonSequence->setText(QStringLiteral("Sequence"));
    ButtonSequence->setCheckable(true);
    ButtonSequence->setFocusPolicy(Qt::NoFocus);
    ButtonSequence->setGeometry(16, 8, 73, 25);

    Label[8] = MakeLabel(this, QStringLiteral("Label8"), QStringLiteral("Address"), 136, 16);

    Edit1 = new TAddressEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(184, 8, 121, 20);
    Edit1->setMaxLength(std::numeric_limits<int>::max()); // an address has no length limit

    ButtonCheck = new QPushButton(QStringLiteral("&Check"), this);
    ButtonCheck->setObjectName(QStringLiteral("ButtonCheck"));
    ButtonCheck->setGeometry(312, 8, 75, 25);
    ButtonCheck->setAutoDefault(true); // Enter presses it while it has the focus

    Label[1] = MakeLabel(this, QStringLiteral("Label1"), QStringLiteral("Pwr"), 16, 40);
    Label[2] = MakeLabel(this, QStringLiteral("Label2"), QStringLiteral("Seq"), 40, 40);
    Label[3] = MakeLabel(this, QStringLiteral("Label3"), QStringLiteral("1/0"), 64, 40);
    Label[9] = MakeLabel(this, QStringLiteral("Label9"), QStringLiteral("Steps"), 88, 40);

    for (int i = 0; i < OutletCount; ++i) {
        const int n = i + 1;
        const int top = 56 * n;

        Label[4 + i] = MakeLabel(this, Numbered("Label", 4 + i), QString::number(n), 8, top);

        CheckBoxPower[i] = new TPowerBox(this);
        CheckBoxPower[i]->setObjectName(Numbered("CheckBoxPower", n));
        CheckBoxPower[i]->setGeometry(16, top, 17, 17);

        CheckboxEnable[i] = new QCheckBox(this);
        CheckboxEnable[i]->setObjectName(Numbered("CheckboxEnable", n));
        CheckboxEnable[i]->setGeometry(40, top, 17, 17);
        CheckboxEnable[i]->setChecked(true);

        CheckBoxInv[i] = new QCheckBox(this);
        CheckBoxInv[i]->setObjectName(Numbered("CheckBoxInv", n));
        CheckBoxInv[i]->setGeometry(64, top, 17, 17);

        SpinEdit[i] = new TSpinEdit(this);
        SpinEdit[i]->setObjectName(Numbered("SpinEdit", n));
        SpinEdit[i]->setGeometry(88, top, 41, 21);
        SpinEdit[i]->SetRange(1, 128);
        SpinEdit[i]->SetValue(8);

        StringGrid[i] = new TStepGrid(this);
        StringGrid[i]->setObjectName(Numbered("StringGrid", n));
        StringGrid[i]->setGeometry(136, top - 16, 425, 57);
        StringGrid[i]->SetColCount(8);

        for (QWidget *control : std::initializer_list<QWidget *>{CheckBoxPower[i], CheckboxEnable[i], CheckBoxInv[i],
                                                                 SpinEdit[i], StringGrid[i]})
            control->setProperty("Tag", i);
    }

    // Tab order: "&Check", the address, then the rows' controls column by column.
    QList<QWidget *> order{ButtonCheck, Edit1};
    const auto appendColumn = [&order](const auto &controls) {
        for (QWidget *control : controls)
            order.append(control);
    };
    appendColumn(CheckBoxPower);
    appendColumn(CheckboxEnable);
    appendColumn(CheckBoxInv);
    appendColumn(SpinEdit);
    appendColumn(StringGrid);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TForm1::ConnectHandlers()
{
    // Every handler runs wrapped: an error leaves it and is shown in the error box.
    auto wrap = [this](auto handler) { return [this, handler]() { RunHandler(this, handler); }; };

    connect(Timer1, &QTimer::timeout, this, wrap([this] { Timer1Timer(); }));
    connect(ButtonSequence, &QToolButton::clicked, this, wrap([this] { ButtonSequenceClick(); }));
    connect(ButtonCheck, &QPushButton::clicked, this, wrap([this] { ButtonCheckClick(); }));
    // User edits only (typing, pasting, cutting, undoing), never the text the
    // program sets. QLineEdit's own modified flag will not do: an undo back to
    // the text the program set clears it, though that is still the user's edit.
    connect(Edit1, &QLineEdit::textEdited, this, wrap([this] { Edit1Change(); }));
    for (int i = 0; i < OutletCount; ++i) {
        TPowerBox *power = CheckBoxPower[i];
        connect(power, &TPowerBox::MouseUp, this, wrap([this, power] { CheckBoxPower1MouseUp(power); }));
        QCheckBox *invert = CheckBoxInv[i];
        // Also when the program changes the box, as the start-up does.
        connect(invert, &QCheckBox::toggled, this, wrap([this, invert] { CheckBoxInv1Click(invert); }));
        TSpinEdit *steps = SpinEdit[i];
        connect(steps, &TSpinEdit::Changed, this, wrap([this, steps] { SpinEdit1Change(steps); }));
        TStepGrid *grid = StringGrid[i];
        connect(grid, &TStepGrid::MouseUp, this, wrap([this, grid] { StringGrid1MouseUp(grid); }));
    }

    connect(FDeviceLink->HttpCli1(), &THttpCli::RequestDone, this, wrap([this] { FDeviceLink->HttpCli1RequestDone(); }));
    connect(FDeviceLink, &TDeviceLink::ReplyTextReady, this,
            [this](const QString &text) { RunHandler(this, [this, &text] { ApplyPowerStatus(text); }); });
    connect(FDeviceLink->TimerHTTPTimeout(), &QTimer::timeout, this,
            wrap([this] { FDeviceLink->TimerHTTPTimeoutTimer(ButtonSequence->isChecked()); }));
}

// --- Start-up and shutdown -------------------------------------------------

void TForm1::FormCreate()
{
    FIniPath = SettingsPath(QDir::currentPath());
    FIniFile = std::make_unique<TIniFile>(FIniPath);
    const TDeviceSettings device = ReadDeviceSettings(*FIniFile, FDecimalSeparator);
    FDeviceLink->SetAddress(device.Address);
    Edit1->setText(device.Address); // set by the program: not a user edit
    FUserID = device.UserID;
    FPassword = device.Password;
    FUnitTime = device.UnitTime;
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!FShown) {
        FShown = true;
        RunHandler(this, [this] { FormShow(); });
        ButtonCheck->setFocus(Qt::OtherFocusReason);
    }
}

void TForm1::FormShow()
{
    resize(width(), ShownClientHeight);

    for (int i = 0; i < OutletCount; ++i) {
        FTrackRows[i] = {CheckBoxPower[i], CheckboxEnable[i], CheckBoxInv[i], SpinEdit[i], StringGrid[i]};
        Tracks[i].StepCount = StringGrid[i]->ColCount();
        Tracks[i].Durations.assign(std::size_t(Tracks[i].StepCount), 1.0);
    }
    FTracksBound = true;

    // One bad stored value must not keep the other tracks, the receive stream
    // or the login from being set up.
    for (int i = 0; i < OutletCount; ++i)
        RunHandler(this, [this, i] { LoadTrack(i); });

    FDeviceLink->CreateReceiveStream();
    FDeviceLink->SetCredentials(FUserID, FPassword);
}

void TForm1::LoadTrack(int index)
{
    const TTrackRow &row = FTrackRows[index];
    TPowerTrack &track = Tracks[index];
    const TTrackSettings stored = ReadTrackSettings(*FIniFile, index, FDecimalSeparator);
    row.EnableBox->setChecked(stored.Enable);
    row.InvertBox->setChecked(stored.Invert);
    LoadSequence(row, track, stored.Sequence, FDecimalSeparator);
    FLoading = true;
    const auto clearLoading = qScopeGuard([this] { FLoading = false; });
    row.StepsEdit->SetValue(row.Grid->ColCount());
    UpdateStepLabels(row);
    ApplyColumnWidths(row, track);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    RunHandler(this, [this] { FormResize(); });
}

void TForm1::FormResize()
{
    if (!FTracksBound)
        return;
    for (const TTrackRow &row : FTrackRows) {
        const int w = width() - row.Grid->x() - GridRightMargin;
        row.Grid->resize(std::max(0, w), row.Grid->height());
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    const bool hadReceiveStream = FDeviceLink->HasReceiveStream();
    const bool hadSettings = FIniFile != nullptr;
    RunHandler(this, [this, event] { FormClose(event); });
    if (event->isAccepted())
        return;
    // The save failed and the user has seen why. The window stays open and goes
    // on working as before the close: the switch is still driven, and the next
    // close tries the save again.
    ++FFailedSaves;
    if (hadSettings)
        FIniFile = std::make_unique<TIniFile>(FIniPath);
    if (hadReceiveStream)
        FDeviceLink->CreateReceiveStream();
}

void TForm1::FormClose(QCloseEvent *event)
{
    event->ignore(); // until the save has gone through
    // Released whatever happens here, also when the save fails.
    const auto releaseSettings = qScopeGuard([this] { FIniFile.reset(); });
    FDeviceLink->ReleaseReceiveStream();
    if (FFailedSaves >= 2) {
        // Told twice that the settings cannot be written, the user closes again:
        // the window closes without saving.
        event->accept();
        return;
    }

    TSaveState state;
    state.AddressText = Edit1->text();
    for (int i = 0; i < OutletCount; ++i) {
        state.Tracks[i].Enable = FTrackRows[i].EnableBox->isChecked();
        state.Tracks[i].Invert = FTrackRows[i].InvertBox->isChecked();
        state.Tracks[i].Sequence = SequenceToText(FTrackRows[i], Tracks[i], FDecimalSeparator);
    }
    SaveSettings(*FIniFile, QDir::currentPath(), state);
    event->accept();
}

void TForm1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange)
        SetDecimalSeparator(DecimalSeparatorOf(SystemDecimalPoint()));
    QWidget::changeEvent(event);
}

// --- Handlers ----------------------------------------------------------------

void TForm1::Edit1Change()
{
    FDeviceLink->SetAddress(Edit1->text());
}

void TForm1::ButtonSequenceClick()
{
    if (ButtonSequence->isChecked()) {
        ButtonCheck->setEnabled(false);
        const TDateTime now = NowUtc();
        FTicking = false;
        const TStepResult start = StartTrackRows(FTrackRows, Tracks, now);
        StringGrid[0]->setFocus(Qt::OtherFocusReason);
        FDeviceLink->SwitchOutlets(start.Changed, start.States);
        // The user may have stopped the sequence while the switch was answering.
        if (ButtonSequence->isChecked())
            Timer1->start();
    } else {
        Timer1->stop();
        FTicking = false;
        ButtonCheck->setEnabled(true);
    }
}

void TForm1::Timer1Timer()
{
    if (FTicking)
        return;
    FTicking = true;
    const TDateTime now = NowUtc();
    const TStepResult tick = AdvanceTrackRows(FTrackRows, Tracks, now);
    // A moved step is on screen before the switch is asked. Most ticks move
    // nothing, and repainting the whole window 20 times a second for them cost
    // more CPU than everything else the running sequence does.
    if (tick.AnyMoved())
        repaint();
    FDeviceLink->SwitchOutlets(tick.Changed, tick.States);
    FTicking = false;
}

void TForm1::ButtonCheckClick()
{
    FDeviceLink->SendCommand(TDeviceCommand::dcGetPower, QString());
}

void TForm1::CheckBoxPower1MouseUp(TPowerBox *sender)
{
    if (FDeviceLink->RequestBusy())
        return;
    FDeviceLink->SwitchOutlet(TagOf(sender), sender->isChecked());
}

void TForm1::CheckBoxInv1Click(QCheckBox *sender)
{
    if (!FTracksBound)
        return;
    UpdateStepLabels(FTrackRows[TagOf(sender)]);
}

void TForm1::SpinEdit1Change(TSpinEdit *sender)
{
    if (FLoading || !FTracksBound)
        return;
    const int index = TagOf(sender);
    ApplyStepCount(FTrackRows[index], Tracks[index], sender->Value(), FDecimalSeparator);
}

void TForm1::StringGrid1MouseUp(TStepGrid *sender)
{
    if (!FTracksBound)
        return;
    const int index = TagOf(sender);
    ReadColumnWidths(FTrackRows[index], Tracks[index], FUnitTime, FDecimalSeparator);
}

void TForm1::ApplyPowerStatus(const QString &text)
{
    const TPowerStatus status = ParsePowerStatus(text);
    for (int i = 0; i < OutletCount; ++i) {
        if (status.Seen[i])
            CheckBoxPower[i]->setChecked(status.States[i]);
    }
}
