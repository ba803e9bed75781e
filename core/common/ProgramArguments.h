// The program's command line as text, for the programs' own option parsing
// before (or without) an application object.
#pragma once

#include <QStringList>

// Every argument, the program's name first. On Windows from the system's UTF-16
// command line, since argv holds only what the ANSI code page can spell (a
// folder named in Japanese on a Western Windows comes as "?"); elsewhere argv in
// the locale's encoding.
QStringList ProgramArguments(int argc, char **argv);
