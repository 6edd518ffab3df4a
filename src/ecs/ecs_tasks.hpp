// The task list's records, from DescribeTasks answers: a task with its containers, port texts
// and network attachments, and the newest-first order of the list.
#pragma once

#include <vector>

#include "core/json/json.hpp"

namespace calderix::ecs {

// One task of the list.
Json task_entry(const Json& task);

// Containers and attachments as the task lists them, in AWS's order.
Json task_containers(const Json& task);
Json task_attachments(const Json& task);

// One network binding as "32768→80/tcp", "80/tcp", "8000-8010/udp" or the protocol alone.
std::string port_binding_text(const Json& binding);

// Newest first: by stoppedAt, then startedAt, then createdAt, each descending, a task with a
// value before one without; stable.
void sort_newest_first(std::vector<Json>& tasks);

}  // namespace calderix::ecs
