// S3 multipart answers: the upload id read from a CreateMultipartUpload answer, and an answer
// to CompleteMultipartUpload (or UploadPart) checked as the client checks it, since S3 reports a
// failed completion as status 200 with an <Error> body. The same bytes are also read as an
// error answer of another status.
#include "aws/aws_error.hpp"
#include "aws/client.hpp"
#include "aws/protocol/protocol.hpp"
#include "fuzz_input.hpp"
#include "s3/transfers/multipart.hpp"

// Only the reading of answers is fuzzed: the requests the multipart code would send stand refused.
calderix::Task<calderix::aws::RestResponse> calderix::aws::ServiceClient::send(RestRequest, CallOptions) const {
  throw AwsError(AwsErrorKind::DispatchFailure, "no requests in the fuzz target");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  const std::string_view body = fuzzing::bytes_of(data, size);
  (void)s3::upload_id_of(body);
  aws::HttpResponse answer;
  answer.body = std::string(body);
  answer.headers.push_back({"x-amz-request-id", "R1"});
  for (int status : {200, 500}) {
    answer.status = status;
    if (const auto error = aws::response_error(aws::Protocol::RestXml, answer, true)) {
      (void)error->what();
      (void)error->code();
    }
  }
  return 0;
}
