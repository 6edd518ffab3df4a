// The EC2 commands of the pages: the instance list, one instance's state, detail and console
// output, start, stop (or hibernate) and reboot, and the Session Manager terminal.
#pragma once

#include <string>

#include "aws/loaders.hpp"
#include "ec2/ssm_terminal.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace calderix::ec2 {

// Offers each EC2 command as one call that yields JSON ready for a page. The Task commands take
// their texts and the loader by value, so that the coroutine owns them after the caller's
// arguments are gone; a reference could dangle at the first suspension. The default loader is made
// anew for each call that omits it.
Task<Json> list_ec2_instances(std::string profile, std::string region, aws::ConfigLoader base = aws::new_config_loader());
Task<Json> get_ec2_instance_state(std::string profile, std::string region, std::string instance,
                                  aws::ConfigLoader base = aws::new_config_loader());
Task<Json> start_ec2_instance(std::string profile, std::string region, std::string instance,
                              aws::ConfigLoader base = aws::new_config_loader());
Task<Json> stop_ec2_instance(std::string profile, std::string region, std::string instance, bool hibernate,
                             aws::ConfigLoader base = aws::new_config_loader());
// Yields null: a reboot has no state change to report.
Task<Json> reboot_ec2_instance(std::string profile, std::string region, std::string instance,
                               aws::ConfigLoader base = aws::new_config_loader());
Task<Json> get_ec2_instance(std::string profile, std::string region, std::string instance,
                            aws::ConfigLoader base = aws::new_config_loader());
Task<Json> get_ec2_console_output(std::string profile, std::string region, std::string instance,
                                  aws::ConfigLoader base = aws::new_config_loader());
// An ordinary function that returns a finished result and never suspends, so references are enough
// here, even to the temporary default launcher.
Json open_ec2_ssm_session(const std::string& profile, const std::string& region, const std::string& instance,
                          const TerminalLauncher& launcher = TerminalLauncher::system());

}  // namespace calderix::ec2
