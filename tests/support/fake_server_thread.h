#pragma once
// A FakeMoravineServer on a thread of its own, for benches (and tests) where
// the server's own work — building and serialising a large reply, freeing
// it — must not run on the GUI thread it is measured against.
//
// The server is created, given its routes, listens, answers and is destroyed
// on that thread; every other use goes through call(), which runs a function
// there and waits for it:
//
//   FakeServerThread server([](FakeMoravineServer &s) { registerAuthDemoRoutes(s); });
//   QUrl base = server.baseUrl();
//   int count = server.call([](FakeMoravineServer &s) { return s.requestCount(); });
//
// Things the setup function creates (route backends, libraries) belong to
// that thread too: keep them inside the routes or touch them only in call().

#include "support/fake_moravine_server.h"

#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>
#include <type_traits>

namespace moravine::test {

class FakeServerThread {
public:
    using Setup = std::function<void(FakeMoravineServer &)>;

    // Starts the thread, creates the server there, runs `setup` on it and
    // listens on 127.0.0.1 (port 0: any free port; lowPort: a random port in
    // 20000-31999, which the app does not take for a tunnel). Returns once
    // the server listens or failed to.
    explicit FakeServerThread(Setup setup = {}, bool lowPort = true);
    // Destroys the server on its thread, then ends the thread.
    ~FakeServerThread();
    FakeServerThread(const FakeServerThread &) = delete;
    FakeServerThread &operator=(const FakeServerThread &) = delete;

    bool isListening() const { return _listening; }
    QUrl baseUrl() const { return _baseUrl; }
    QUrl url(const QString &pathAndQuery) const;

    // Runs `fn(server)` on the server's thread and returns its result.
    template <typename Fn>
    auto call(Fn &&fn) {
        using Result = std::invoke_result_t<Fn &, FakeMoravineServer &>;
        if constexpr (std::is_void_v<Result>) {
            runOnThread([&fn](FakeMoravineServer &server) { fn(server); });
        } else {
            Result result{};
            runOnThread([&fn, &result](FakeMoravineServer &server) { result = fn(server); });
            return result;
        }
    }

private:
    void runOnThread(const std::function<void(FakeMoravineServer &)> &fn);

    QThread _thread;
    QObject *_context = nullptr;           // lives on _thread; parent of the server
    FakeMoravineServer *_server = nullptr;  // touched only on _thread
    bool _listening = false;
    QUrl _baseUrl;
};

}  // namespace moravine::test
