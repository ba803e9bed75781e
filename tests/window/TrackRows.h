// Test fixture: four track rows of real controls (boxes, step count editor,
// grid) in a shown window, bound to a TTracks array the way the window binds them.
#pragma once

#include "common/NumberRule.h"
#include "sequencer/PowerTrack.h"
#include "sequencer/SpinEdit.h"
#include "sequencer/StepGrid.h"
#include "sequencer/TrackEditing.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

class TTrackRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDecimalSeparator('.');
        FWindow = std::make_unique<QWidget>();
        FWindow->resize(600, 280);
        for (int i = 0; i < 4; ++i) {
            const int top = 56 * (i + 1);
            TPowerTrack &track = Tracks[i];
            track.PowerBox = Box(16, top);
            track.EnableBox = Box(40, top);
            track.EnableBox->setChecked(true);
            track.InvertBox = Box(64, top);
            track.StepsEdit = new TSpinEdit(FWindow.get());
            track.StepsEdit->setGeometry(88, top, 41, 21);
            track.StepsEdit->SetValue(8);
            track.Grid = new TStepGrid(FWindow.get());
            track.Grid->setGeometry(136, top - 16, 425, 57);
            LoadSequence(track, QString());
            UpdateStepLabels(track);
            ApplyColumnWidths(track);
        }
        FWindow->show();
    }

    void TearDown() override
    {
        FWindow.reset();
        SetDecimalSeparator('.');
    }

    // Loads a sequence text the way start-up does.
    void Load(int i, const QString &text)
    {
        TPowerTrack &track = Tracks[i];
        LoadSequence(track, text);
        track.StepsEdit->SetValue(track.Grid->ColCount());
        UpdateStepLabels(track);
        ApplyColumnWidths(track);
    }

    // The texts of one grid row, column by column.
    static QStringList Row(const TStepGrid &grid, int row)
    {
        QStringList texts;
        for (int c = 0; c < grid.ColCount(); ++c)
            texts.append(grid.Cell(c, row));
        return texts;
    }

    static std::vector<int> Widths(const TStepGrid &grid)
    {
        std::vector<int> widths;
        for (int c = 0; c < grid.ColCount(); ++c)
            widths.push_back(grid.ColWidth(c));
        return widths;
    }

    QWidget *Window() const { return FWindow.get(); }

    TTracks Tracks;

private:
    QCheckBox *Box(int left, int top)
    {
        auto *box = new QCheckBox(FWindow.get());
        box->setGeometry(left, top, 17, 17);
        return box;
    }

    std::unique_ptr<QWidget> FWindow;
};
