// The three widgets' views, each drawn into the content area of its widget.
#pragma once

#include "widgets/core/displays.hpp"
#include "widgets/render/painter.hpp"

namespace calderix::widgets::render {

void draw_alarms(Painter& painter, const AlarmsDisplay& display, Millis now, bool medium, const Box& area);
void draw_alarm_pin(Painter& painter, const AlarmPinDisplay& display, Millis now, bool medium, const Box& area);
void draw_metric(Painter& painter, const MetricDisplay& display, Millis now, bool medium, const Box& area);

}  // namespace calderix::widgets::render
