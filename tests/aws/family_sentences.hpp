// Every family's list call and the sentence maker its commands give a failure of it, for the
// tables that check one fault reads alike in every family.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "aws/call.hpp"
#include "aws/client.hpp"
#include "aws/error_text.hpp"
#include "aws/services.hpp"
#include "dynamodb/dynamodb_texts.hpp"
#include "ecs/ecs_texts.hpp"
#include "logs/logs_texts.hpp"
#include "s3/s3_texts.hpp"
#include "sfn/sfn_texts.hpp"
#include "sqs/sqs_texts.hpp"

namespace calderix::aws::test {

// One family's list call and the sentence its commands give a failure of it.
struct Family {
  const char* name;
  const ServiceInfo* service;
  const char* operation;  // empty: a REST request (rest below)
  std::string action;     // the action's words in the family's sentences
  std::function<std::string(std::exception_ptr)> sentence;
  RestRequest rest = {};
};

inline std::vector<Family> families() {
  RestRequest functions;
  functions.path = "/2015-03-31/functions/";
  RestRequest objects;
  objects.bucket = "proxied";
  objects.query = {{"list-type", "2"}};
  return {
      {"EC2", &services::ec2, "DescribeInstances", "list EC2 instances",
       [](std::exception_ptr f) { return failure_text(f, {"list EC2 instances", "ec2:DescribeInstances"}); }},
      {"CloudWatch", &services::cloudwatch, "ListMetrics", "list CloudWatch metrics",
       [](std::exception_ptr f) { return failure_text(f, {"list CloudWatch metrics", "cloudwatch:ListMetrics"}); }},
      {"ECS", &services::ecs, "ListClusters", "list ECS clusters",
       [](std::exception_ptr f) { return ecs::ecs_failure_text("list ECS clusters", f); }},
      {"SQS", &services::sqs, "ListQueues", sqs::actions::kListQueues,
       [](std::exception_ptr f) { return sqs::sqs_error_text(sqs::actions::kListQueues, f); }},
      {"Step Functions", &services::states, "ListStateMachines", sfn::actions::kListMachines,
       [](std::exception_ptr f) { return sfn::sfn_error_text(sfn::actions::kListMachines, f); }},
      {"DynamoDB", &services::dynamodb, "ListTables", dynamodb::actions::kListTables,
       [](std::exception_ptr f) { return dynamodb::dynamodb_error_text("dev", dynamodb::actions::kListTables, f); }},
      {"Logs", &services::logs, "DescribeLogGroups", "list log groups",
       [](std::exception_ptr f) {
         try {
           std::rethrow_exception(f);
         } catch (const AwsError& e) {
           return logs::logs_sdk_error_text({"list log groups", "logs:DescribeLogGroups"}, e);
         }
       }},
      {"Lambda", &services::lambda, "", "list Lambda functions",
       [](std::exception_ptr f) {
         try {
           std::rethrow_exception(f);
         } catch (const AwsError& e) {
           return profile_aws_error_text("dev", "list Lambda functions", e);
         }
       },
       functions},
      {"S3", &services::s3, "", "list objects", [](std::exception_ptr f) { return s3::failed(s3::texts::kListFailed, f); },
       objects},
  };
}

}  // namespace calderix::aws::test
