#include "cli/PlotRender.h"
#include "graphs/ChartGestures.h"
#include "graphs/ChartLayout.h"
#include "graphs/PointChart.h"

namespace varnello::cli {

// The chart filled with the request's series; each gesture is given the layout the chart
// has at that moment, as the window would show it. Text uses the default regional settings.
PointChart plotChart(const PlotRequest& request, const TextMeasure& measure) {
    PointChart chart;
    chart.holdRepaint();
    chart.setTitleLines(request.titleLines);
    chart.setLegend(request.legend);
    chart.setMarkers(request.markers);
    chart.setEvents(request.events);
    if (!request.valuePattern.empty()) chart.setValuePattern(request.valuePattern);
    chart.setSize(request.width, request.height);
    for (const ChartPoint& point : request.points)
        chart.addPoint(point);
    chart.resumeRepaint();

    const RegionalFormats formats;
    auto layoutNow = [&] {
        return computeLayout(chart, request.width, request.height, formats, measure);
    };
    ChartGestures gestures(chart);
    for (const PlotGesture& gesture : request.gestures) {
        gestures.setLayout(layoutNow());
        if (gesture.kind == PlotGesture::Kind::Wheel) {
            gestures.wheel(gesture.steps);
            continue;
        }
        const MouseButton button =
            gesture.kind == PlotGesture::Kind::DragLeft ? MouseButton::Left : MouseButton::Right;
        gestures.press(button, gesture.x1, gesture.y1);
        gestures.move(gesture.x2, gesture.y2);
        gestures.setLayout(layoutNow());
        gestures.release(button, gesture.x2, gesture.y2);
    }
    return chart;
}

}  // namespace varnello::cli
