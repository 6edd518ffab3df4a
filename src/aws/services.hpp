// The AWS services the program calls: names, protocol and endpoint facts.
#pragma once

#include <string>
#include <string_view>

namespace calderix::aws {

enum class Protocol { Query, Ec2, Json, RestJson, RestXml };

struct ServiceInfo {
  std::string_view id;              // service id: "EC2", "CloudWatch Logs" (AWS_ENDPOINT_URL_<ID>)
  std::string_view endpoint_prefix; // host prefix: "ec2", "logs", "portal.sso"
  std::string_view signing_name;    // SigV4 service: "ec2", "logs", "awsssoportal"
  Protocol protocol;
  std::string_view api_version;     // query and EC2: the Version parameter
  std::string_view json_version;    // JSON protocols: "1.0" or "1.1"
  std::string_view target_prefix;   // JSON protocols: X-Amz-Target prefix
  std::string_view global_host;     // set for services with one global endpoint (IAM)
};

// The service with this endpoint prefix or lower-case short name ("ec2", "logs", "sso",
// "sso-oidc", "cloudwatch"); throws std::out_of_range for an unknown one.
const ServiceInfo& service(std::string_view name);

// Known services, for reference in code: aws::services::ec2 ...
namespace services {
extern const ServiceInfo ec2, ecs, sts, sso, sso_oidc, s3, lambda, logs, cloudwatch, elasticache, kafka, sqs, states,
    dynamodb, secretsmanager, ssm, rds, pi, iam, sns, events, kms, elbv2, route53resolver;
}

}  // namespace calderix::aws
