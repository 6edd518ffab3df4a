// S3 ListObjectsV2 answers read into a listing page (keys, sizes, dates, prefixes, tokens), and
// each listed object turned into the entry the pages get.
#include "aws/aws_error.hpp"
#include "aws/client.hpp"
#include "fuzz_input.hpp"
#include "s3/s3_requests.hpp"

// The listing code's requests are never sent here: only its reading of answers is fuzzed, so the
// one call into the AWS client it would make stands refused.
calderix::Task<calderix::aws::RestResponse> calderix::aws::ServiceClient::send(RestRequest, CallOptions) const {
  throw AwsError(AwsErrorKind::DispatchFailure, "no requests in the fuzz target");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  try {
    const s3::ListPage page = s3::parse_list_page(fuzzing::bytes_of(data, size));
    for (const auto& object : page.contents) (void)s3::entry_of(object);
  } catch (const aws::AwsError&) {
  }
  return 0;
}
