// The pieces every widget shares: the content frame, the message view (heading at the top;
// symbol, title and detail at the bottom), the one-line problem notice of the pin widgets, the
// sparkline and the lock message.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "widgets/core/records.hpp"
#include "widgets/render/painter.hpp"

namespace calderix::widgets::render {

// The content area of a widget of this width: 16 points in from every edge.
Box content_box(double width, double height);

struct MessageView {
  std::string heading;
  std::string symbol;
  std::string title;
  std::string detail;
  double symbol_size = 20;
};
void draw_message(Painter& painter, const MessageView& message, const Box& area);

// The lock message with the widget's heading.
void draw_locked(Painter& painter, const std::string& heading, const Box& area);

struct ProblemView {
  std::string profile;
  std::optional<std::string> error;
  bool auth_expired = false;
  bool stale = false;
  Millis updated = 0;
  Millis now = 0;
};
// The notice's height (0 when there is nothing to report); draw it with its top at y.
double problem_height(Painter& painter, const ProblemView& problem, double width);
void draw_problem(Painter& painter, const ProblemView& problem, double x, double y, double width);

void draw_sparkline(Painter& painter, const std::vector<SnapshotPoint>& points, std::optional<double> threshold,
                    const Rgb& color, const Box& box);

}  // namespace calderix::widgets::render
