/*
 * Describes the service once, builds clients from that description, and pages through listings up
 * to a request limit.
 */
#include "cloudwatch/cloudwatch_client.hpp"

namespace calderix::cloudwatch {

const aws::ServiceInfo& cloudwatch_service() {
  static const aws::ServiceInfo info{"CloudWatch", "monitoring",  "monitoring", aws::Protocol::Json,
                                     "2010-08-01", "1.0",         "GraniteServiceVersion20100801", ""};
  return info;
}

Task<aws::ClientAndRegion> cloudwatch_client(std::string profile, std::string region, aws::ConfigLoader base) {
  return aws::service_client(cloudwatch_service(), std::move(profile), std::move(region), std::move(base));
}

Task<bool> page_capped(const aws::ServiceClient& client, std::string_view operation, Json params,
                       std::function<void(const Json& page)> on_page, aws::Action action, int max_requests) {
  int requests = 0;
  bool more = false;
  // Captures this coroutine's locals by reference, which holds because the frame stays alive while
  // paginate is awaited.
  std::function<bool(const Json&)> each = [&](const Json& page) {
    on_page(page);
    ++requests;
    auto token = page.find("NextToken");
    // Overwritten on each page, so the last one decides: with a limit of 20, a 20th page carrying
    // a token stops the paging and leaves this true.
    more = token != page.end() && token->is_string();
    return requests < max_requests;
  };
  co_await aws::paginate(client, operation, std::move(params), aws::PageTokens{}, std::move(each), action);
  co_return more;
}

}  // namespace calderix::cloudwatch
