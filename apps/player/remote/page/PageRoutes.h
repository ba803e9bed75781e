// The page's routes: one request in, one answer out. The checks every request
// passes (its target, its host, its method, its origin, the session), the login,
// the API and the page's own files, with no socket and no clock of their own, so
// a test gives a request and reads the answer.
#pragma once

#include "device/RequestReader.h"
#include "player/remote/ShowCommand.h"
#include "player/remote/ShowControl.h"
#include "player/remote/page/PageAccess.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>
#include <optional>

struct TPageRequest
{
    TRequestHead Head;
    QByteArray Body;
    QHostAddress Peer;
    qint64 NowMs = 0; // a monotonic clock (ms): the login's pause counts on it
};

// One answer to a request: the bytes, whether the connection closes after them
// or stays as an event stream, when they may go, and what the server is to do
// besides.
struct TPageAnswer
{
    QByteArray Bytes;
    bool Close = false;
    bool Stream = false;    // the connection carries the show's events from now on
    qint64 NotBeforeMs = 0; // on the request's clock: a wrong password's pause
    std::optional<TShowCommand> Command; // for the show (the answer says it was taken)
    QString Warning;        // a line for the log (a wrong password)
};

// The answer to request. access keeps the sessions and the pauses a login opens;
// show is only read (its state); a command is handed back in the answer, never given.
TPageAnswer AnswerPageRequest(const TPageRequest &request, TPageAccess &access, const TShowControl &show,
                              const QTimeZone &zone);

// An answer that closes the connection: the status and why, as text.
QByteArray PageErrorResponse(int status, const QByteArray &why);

// One event of the stream: the state's JSON object.
QByteArray PageStateEvent(const TShowState &state, const QTimeZone &zone);
