// Closing the window onto a full disk: the user sees the write error, the window
// stays open, and the settings file stays as it was.
#include "tests/window/FormFixture.h"

#include "tests/settings/SmallDisk.h"

#include <QCheckBox>

namespace {

using TSettingsFullDiskClose = TFormFixture;

TEST_F(TSettingsFullDiskClose, WriteErrorShownAndTheFileKept)
{
    const QByteArray old = "; hall lamps\n[9258]\nAddress=10.0.0.1\n[Track1]\nEnable=1\n";
    const std::string outcome = RunWithSmallDisk(Dir.path(), "size=64k", [&]() -> std::string {
        QDir::setCurrent(Dir.path()); // into the small disk
        WriteIni(old);
        if (!FillDisk(Dir.path(), false, 0))
            return "fail the disk did not fill";
        StartForm();
        Find<QCheckBox>("CheckboxEnable1")->setChecked(false);
        if (CloseForm() || !Form->isVisible())
            return "fail the window closed";
        if (Errors != QStringList{IniPath() + QString::fromUtf8(" に書き込めません.")})
            return "fail shown: " + Errors.join('|').toStdString();
        if (ReadIni() != old)
            return "fail the file changed: " + ReadIni().toStdString();
        if (HasFailure())
            return "fail see the child's output";
        return "ok";
    });
    if (outcome.starts_with("skip "))
        GTEST_SKIP() << outcome.substr(5);
    EXPECT_EQ(outcome, "ok");
}

} // namespace
