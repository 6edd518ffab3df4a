// Whether a CA bundle (AWS_CA_BUNDLE or the profile's ca_bundle) can serve, checked before any
// request goes out by every transport that trusts it beside the system's roots (the HTTP client,
// the data channel's TLS): a file that cannot be read, and one that holds no PEM certificate (a
// text file, a DER file), are named as such instead of surfacing as a certificate that could not
// be verified. The contents' verdict is kept per file, size and change time, so a request does not
// read the bundle again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "aws/aws_error.hpp"

namespace calderix::aws {

// None when the bundle at path can be used; else AwsError Construction with AwsFault::CaBundle,
// its message the sentence. setting names where the path came from ("AWS_CA_BUNDLE").
std::optional<AwsError> ca_bundle_problem(const std::string& path, std::string_view setting);

}  // namespace calderix::aws
