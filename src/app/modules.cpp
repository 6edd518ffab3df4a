/*
 * Holds the table of feature modules and calls the register function of each. Those functions are
 * declared here instead of through headers of the features, so a declaration whose namespace or
 * parameters differ from the definition compiles but fails to link. feature_modules gives a
 * read-only view of the table, and install_modules walks it from top to bottom, with one App and
 * one registry shared by every row.
 */
#include "app/modules.hpp"

#include "dispatch/module.hpp"

// Each feature folder's one entry, defined in <folder>/<folder>_module.cpp.
namespace calderix::desktop {
void register_module(dispatch::Module& module);
}
namespace calderix::activity {
void register_module(dispatch::Module& module);
}
namespace calderix::aws {
void register_module(dispatch::Module& module);
}
namespace calderix::ec2 {
void register_module(dispatch::Module& module);
}
namespace calderix::ecs {
void register_module(dispatch::Module& module);
}
namespace calderix::logs {
void register_module(dispatch::Module& module);
}
namespace calderix::lambda {
void register_module(dispatch::Module& module);
}
namespace calderix::s3 {
void register_module(dispatch::Module& module);
}
namespace calderix::sqs {
void register_module(dispatch::Module& module);
}
namespace calderix::dynamodb {
void register_module(dispatch::Module& module);
}
namespace calderix::sfn {
void register_module(dispatch::Module& module);
}
namespace calderix::tunnels {
void register_module(dispatch::Module& module);
}
namespace calderix::alb {
void register_module(dispatch::Module& module);
}
namespace calderix::postgres {
void register_module(dispatch::Module& module);
}
namespace calderix::postgres::rds {
// Being in a nested namespace, this is a different function from postgres::register_module and
// needs a row of its own.
void register_module(dispatch::Module& module);
}
namespace calderix::valkey {
void register_module(dispatch::Module& module);
}
namespace calderix::kafka {
void register_module(dispatch::Module& module);
}
namespace calderix::cloudwatch {
void register_module(dispatch::Module& module);
}
namespace calderix::vpc {
void register_module(dispatch::Module& module);
}

namespace calderix::secrets {
void register_module(dispatch::Module& module);
}
namespace calderix::secrets::deploy {
void register_module(dispatch::Module& module);
}

namespace calderix {

namespace {
// Row order is install order. The folder is not a unique key: "postgres" and "secrets" each have
// two rows with different functions. A function declared above but given no row is simply not
// called from here, and nothing reports it.
constexpr ModuleEntry kModules[] = {
    {"desktop", desktop::register_module},
    {"activity", activity::register_module},
    {"aws", aws::register_module},
    {"ec2", ec2::register_module},
    {"ecs", ecs::register_module},
    {"logs", logs::register_module},
    {"lambda", lambda::register_module},
    {"s3", s3::register_module},
    {"sqs", sqs::register_module},
    {"dynamodb", dynamodb::register_module},
    {"sfn", sfn::register_module},
    {"tunnels", tunnels::register_module},
    {"alb", alb::register_module},
    {"postgres", postgres::register_module},
    {"postgres", postgres::rds::register_module},
    {"valkey", valkey::register_module},
    {"kafka", kafka::register_module},
    {"cloudwatch", cloudwatch::register_module},
    {"vpc", vpc::register_module},
    {"secrets", secrets::register_module},
    {"secrets", secrets::deploy::register_module},
};
}  // namespace

// The span points at a table with static storage, so it stays valid for the whole run.
std::span<const ModuleEntry> feature_modules() { return kModules; }

void install_modules(dispatch::App& app, dispatch::CommandRegistry& registry) {
  for (const auto& entry : kModules) {
    // Each row gets a fresh Module that is destroyed at the end of its turn, so a register
    // function must not keep a reference to it.
    dispatch::Module module(entry.folder, app, registry);
    // An exception here ends the loop: later rows are not installed and earlier ones are not
    // undone.
    entry.install(module);
  }
}

}  // namespace calderix
