/*
 * Defines one constant record for each AWS service and finds a record by name. The records hold
 * only string literals and an enum value, so they stay valid for the whole run and can be passed
 * on by reference. Callers either name a record directly or go through service(), whose table
 * points at these same objects, so both ways give the same address. Fields are filled by position
 * and nearly all are string views, so two swapped strings would still compile.
 */
#include "aws/services.hpp"

#include <stdexcept>

namespace calderix::aws {

namespace services {
// id, endpoint prefix, signing name, protocol, API version, JSON version, target prefix, global host
const ServiceInfo ec2{"EC2", "ec2", "ec2", Protocol::Ec2, "2016-11-15", "", "", ""};
// Rows with Protocol::Json fill both the JSON version and the target prefix; rows of the other
// protocols leave the two empty.
const ServiceInfo ecs{"ECS", "ecs", "ecs", Protocol::Json, "2014-11-13", "1.1", "AmazonEC2ContainerServiceV20141113", ""};
const ServiceInfo sts{"STS", "sts", "sts", Protocol::Query, "2011-06-15", "", "", ""};
// Host prefix and signing name differ here: requests go to a "portal.sso" host but are signed for
// "awsssoportal", so one can't stand in for the other.
const ServiceInfo sso{"SSO", "portal.sso", "awsssoportal", Protocol::RestJson, "2019-06-10", "", "", ""};
const ServiceInfo sso_oidc{"SSO OIDC", "oidc", "sso-oauth", Protocol::RestJson, "2019-06-10", "", "", ""};
const ServiceInfo s3{"S3", "s3", "s3", Protocol::RestXml, "2006-03-01", "", "", ""};
const ServiceInfo lambda{"Lambda", "lambda", "lambda", Protocol::RestJson, "2015-03-31", "", "", ""};
const ServiceInfo logs{"CloudWatch Logs", "logs", "logs", Protocol::Json, "2014-03-28", "1.1", "Logs_20140328", ""};
const ServiceInfo cloudwatch{"CloudWatch", "monitoring", "monitoring", Protocol::Query, "2010-08-01", "", "", ""};
const ServiceInfo elasticache{"ElastiCache", "elasticache", "elasticache", Protocol::Query, "2015-02-02", "", "", ""};
const ServiceInfo kafka{"Kafka", "kafka", "kafka", Protocol::RestJson, "2018-11-14", "", "", ""};
const ServiceInfo sqs{"SQS", "sqs", "sqs", Protocol::Json, "2012-11-05", "1.0", "AmazonSQS", ""};
const ServiceInfo states{"SFN", "states", "states", Protocol::Json, "2016-11-23", "1.0", "AWSStepFunctions", ""};
const ServiceInfo dynamodb{"DynamoDB", "dynamodb", "dynamodb", Protocol::Json, "2012-08-10", "1.0", "DynamoDB_20120810", ""};
const ServiceInfo secretsmanager{"Secrets Manager", "secretsmanager", "secretsmanager", Protocol::Json, "2017-10-17", "1.1", "secretsmanager", ""};
const ServiceInfo ssm{"SSM", "ssm", "ssm", Protocol::Json, "2014-11-06", "1.1", "AmazonSSM", ""};
const ServiceInfo rds{"RDS", "rds", "rds", Protocol::Query, "2014-10-31", "", "", ""};
const ServiceInfo pi{"PI", "pi", "pi", Protocol::Json, "2018-02-27", "1.1", "PerformanceInsightsv20180227", ""};
// The one row with a global host; the others leave that field empty.
const ServiceInfo iam{"IAM", "iam", "iam", Protocol::Query, "2010-05-08", "", "", "iam.amazonaws.com"};
const ServiceInfo sns{"SNS", "sns", "sns", Protocol::Query, "2010-03-31", "", "", ""};
const ServiceInfo events{"EventBridge", "events", "events", Protocol::Json, "2015-10-07", "1.1", "AWSEvents", ""};
const ServiceInfo kms{"KMS", "kms", "kms", Protocol::Json, "2014-11-01", "1.1", "TrentService", ""};
const ServiceInfo elbv2{"Elastic Load Balancing v2", "elasticloadbalancing", "elasticloadbalancing", Protocol::Query, "2015-12-01", "", "", ""};
const ServiceInfo route53resolver{"Route53Resolver", "route53resolver", "route53resolver", Protocol::Json, "2018-04-01", "1.1", "Route53Resolver", ""};
}  // namespace services

// The reference returned points at a constant with static lifetime, so callers may keep it.
const ServiceInfo& service(std::string_view name) {
  using namespace services;
  // Each endpoint prefix is a key, and some services have a second, more familiar one:
  // "monitoring" and "cloudwatch" both lead to the cloudwatch record. A new service needs a row
  // here as well as its constant, or the lookup by name won't find it.
  static const std::pair<std::string_view, const ServiceInfo*> table[] = {
      {"ec2", &ec2}, {"ecs", &ecs}, {"sts", &sts}, {"sso", &sso}, {"portal.sso", &sso}, {"sso-oidc", &sso_oidc},
      {"oidc", &sso_oidc}, {"s3", &s3}, {"lambda", &lambda}, {"logs", &logs}, {"cloudwatch", &cloudwatch},
      {"monitoring", &cloudwatch}, {"elasticache", &elasticache}, {"kafka", &kafka}, {"sqs", &sqs},
      {"states", &states}, {"stepfunctions", &states}, {"dynamodb", &dynamodb}, {"secretsmanager", &secretsmanager},
      {"ssm", &ssm}, {"rds", &rds}, {"pi", &pi}, {"iam", &iam}, {"sns", &sns}, {"events", &events}, {"kms", &kms},
      {"elbv2", &elbv2}, {"elasticloadbalancing", &elbv2}, {"route53resolver", &route53resolver}};
  // A linear scan is enough for a table this short. The comparison is exact and case-sensitive:
  // "stepfunctions" gives the states record, while "SFN", which is that record's id, matches no
  // key.
  for (const auto& [key, info] : table) {
    if (key == name) return *info;
  }
  // An empty name ends here too, as no key is empty.
  throw std::out_of_range("unknown AWS service " + std::string(name));
}

}  // namespace calderix::aws
