#pragma once
// Drops stale results: take a token before each wait, and after it keep the
// result only if the token is still current. Any newer operation (or an
// explicit invalidate()) makes older tokens stale.

#include <QtGlobal>

namespace moravine {

class Generation {
public:
    using Token = quint64;

    Token next() { return ++_value; }
    Token current() const { return _value; }
    bool isCurrent(Token token) const { return token == _value; }
    void invalidate() { ++_value; }

private:
    Token _value = 0;
};

}  // namespace moravine
