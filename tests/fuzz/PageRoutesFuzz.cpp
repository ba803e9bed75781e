// The page's routes on any request a client can send: no crash, one well-formed
// answer, a command handed back only for a POST from the page itself that was
// taken (204), and a session opened only by the right password.
#include "player/remote/page/PageRoutes.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// A show that holds a fixed state and takes no command: the routes only read it.
class TFuzzShow : public TShowControl
{
public:
    TShowState State() const override
    {
        TShowState state;
        state.Id = QStringLiteral("window");
        state.Outlets = {true, false, std::nullopt, true};
        return state;
    }
    void SetMode(TShowMode) override { std::abort(); }
    void SetOutletHold(int, std::optional<bool>) override { std::abort(); }
    void Reload() override { std::abort(); }
};

const QByteArray Password = "Lamp post 7";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool open = input.ConsumeBool();
    const qint64 nowMs = input.ConsumeIntegralInRange<qint64>(0, qint64(1) << 40);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    TRequestReader reader(1024);
    if (reader.Feed(QByteArray(rest.data(), qsizetype(rest.size()))) != TReadResult::Done)
        return 0;

    static const TFuzzShow show;
    TPageAccess access(open ? std::nullopt : std::optional<QByteArray>(PasswordHash(Password)));
    const TRequestHead &head = reader.Head();
    const TPageAnswer answer
        = AnswerPageRequest({head, reader.Body(), QHostAddress(QHostAddress::LocalHost), nowMs}, access, show, QTimeZone::utc());

    // One status line and a head that ends, with a length unless it is the stream.
    FUZZ_CHECK(answer.Bytes.startsWith("HTTP/1.1 "));
    const int status = answer.Bytes.mid(9, 3).toInt();
    FUZZ_CHECK(status >= 200 && status < 600);
    const qsizetype end = answer.Bytes.indexOf("\r\n\r\n");
    FUZZ_CHECK(end > 0);
    const QByteArray answerHead = answer.Bytes.left(end + 2);
    FUZZ_CHECK(answerHead.contains("\r\nContent-Security-Policy: default-src 'self'\r\n"));
    FUZZ_CHECK(answer.Stream != answerHead.contains("\r\nContent-Length: "));
    if (!answer.Stream)
        FUZZ_CHECK(answerHead.contains("\r\nContent-Length: " + QByteArray::number(answer.Bytes.size() - end - 4) + "\r\n"));
    FUZZ_CHECK(!(answer.Stream && answer.Close));

    // A command: only a taken POST from the page's own origin, in a session.
    if (answer.Command) {
        FUZZ_CHECK(status == 204);
        FUZZ_CHECK(head.Method == "POST");
        FUZZ_CHECK(head.Header("Origin").toLower() == "http://" + head.Header("Host").toLower());
        FUZZ_CHECK(answer.Command->Target.Kind != TCommandKind::Outlet
                   || (answer.Command->Target.Outlet >= 0 && answer.Command->Target.Outlet < OutletCount));
    }
    if (status == 204)
        FUZZ_CHECK(answer.Command.has_value());
    // Behind the password nothing but a right login opens a session, and no
    // session exists before it.
    if (answerHead.contains("\r\nSet-Cookie: "))
        FUZZ_CHECK(!open && status == 303 && answer.NotBeforeMs >= nowMs);
    if (!open && !answerHead.contains("\r\nSet-Cookie: "))
        FUZZ_CHECK(!answer.Command && !answer.Stream);
    FUZZ_CHECK(answer.Warning.isEmpty() || (!open && status == 403));
    return 0;
}
