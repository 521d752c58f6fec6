#pragma once
// An asynchronously loaded value held by a provider: loading, then a value or
// a failure. changed() is emitted whenever it settles; future() waits for the
// first settlement.

#include "core/async/completer.h"

#include <QObject>

#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class TracksAsyncNotifier : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, data, error };
    using QObject::QObject;

    Status status() const { return _status; }
    bool isLoading() const { return _status == Status::loading; }
    bool hasError() const { return _status == Status::error; }
    std::exception_ptr error() const { return _error; }

Q_SIGNALS:
    void changed();

protected:
    Status _status = Status::loading;
    std::exception_ptr _error;
};

template <typename T>
class TracksAsyncValue : public TracksAsyncNotifier {
public:
    using TracksAsyncNotifier::TracksAsyncNotifier;

    const std::optional<T> &value() const { return _value; }

    void setValue(T value) {
        _value = std::move(value);
        _error = nullptr;
        _status = Status::data;
        _first.complete(*_value);
        emit changed();
    }

    void setError(std::exception_ptr error) {
        _value.reset();
        _error = std::move(error);
        _status = Status::error;
        _first.fail(_error);
        emit changed();
    }

    // The outcome of the first settlement: its value, or its failure rethrown.
    // The task may outlive this holder.
    QCoro::Task<T> future() const { return _first.future(); }

    // Runs `load` and settles with its outcome, unless this holder has gone
    // by then (the holder is shared, so the load never writes into a freed one).
    static QCoro::Task<void> settleFrom(std::weak_ptr<TracksAsyncValue> holder, QCoro::Task<T> load) {
        std::optional<T> value;
        std::exception_ptr failure;
        try {
            value.emplace(co_await std::move(load));
        } catch (...) {
            failure = std::current_exception();
        }
        const std::shared_ptr<TracksAsyncValue> alive = holder.lock();
        if (!alive) co_return;
        if (failure)
            alive->setError(failure);
        else
            alive->setValue(*std::move(value));
    }

private:
    std::optional<T> _value;
    Completer<T> _first;
};

}  // namespace moravine
