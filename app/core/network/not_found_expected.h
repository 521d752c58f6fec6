#pragma once
// A per-request marker (HttpRequestOptions::extra key): a 404 is an ordinary
// answer for this request (a cover the server does not have); the caller
// handles it, and the server API interceptor does not log it as a failure.

namespace moravine::RequestMarker {
inline constexpr char notFoundExpected[] = "not_found_expected";
}  // namespace moravine::RequestMarker
