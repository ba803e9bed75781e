// The show as the settings file holds it: the switch's address and login and the
// four tracks, read with the program's own settings reader and never written.
#pragma once

#include "sequencer/TrackPlan.h"

#include <QString>
#include <QStringList>
#include <vector>

struct TShowSettings
{
    QString IniPath;
    QString Address; // as the file holds it: may carry "user:password@"
    QString UserID;
    QString Password;
    bool PasswordFromCredential = false; // systemd's credential, not the file, gave it
    TTrackPlans Tracks;
    // The tracks (counted from 0) whose section "[TrackN]" the file lacks: they
    // play the defaults, as the window reads such a file.
    std::vector<int> UnnamedTracks;
    // What the player should say at start although the show plays: the tracks
    // the file names no section for (UnnamedTracksText), a sequence cut to the
    // length the settings file gives a value.
    QStringList Warnings;
};

// Reads "Lumistep.ini" in folder, once, as a whole. Numbers are read with either
// decimal separator, so a file written under any locale plays the same. A track
// without a stored sequence plays eight steps of 1.0 s, as the window shows it.
// Throws ELumistepError with a one-line message that starts with the file's path
// when there is no file there, when it cannot be read (with the system's reason),
// or when a step's duration is not a positive number of seconds (naming the track
// and the step, both counted from 1). A password among systemd's credentials
// takes the file's place (see SwitchCredential.h); its errors are thrown the
// same way.
TShowSettings ReadShowSettings(const QString &folder);

// The line that tells a user which tracks play the defaults because the file
// names no section for them, and what those defaults are; empty when the file
// names all four.
QString UnnamedTracksText(const TShowSettings &show);

// The switch's address without any login in it: "host" or "host:port".
QString AddressWithoutLogin(const QString &address);

// The show with this password in force: in place of the settings file's
// Password and of a password written in its Address (the user name stays).
void UseCredentialPassword(TShowSettings &show, const QString &password);
