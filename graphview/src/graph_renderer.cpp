/*
 * Renders a laid-out graph into the images a viewer shows: a work image of the whole graph, a
 * replay image, a display image and a timeline strip with an optional shade. Redraw drives one
 * pass: PrepareView fixes zoom and scaling, UpdateWorkImage shifts or rebuilds the work image,
 * DrawReplay or DrawGraphWithHighlights copies it into the display image and adds overlays,
 * DrawHoveredNode enlarges the hovered node, and DrawStrip paints the frame columns. The work and
 * replay images persist between calls and are keyed by WorkKey and ReplayKey, so with reuse on
 * only what changed is drawn again. Each full graph drawing draws the capture box, then the nodes,
 * then the edges.
 */
#include "graphview/graph_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "graphview/dot_attributes.h"
#include "graphview/smart_zoom.h"
#include "platform/drawing.h"
#include "platform/window_system.h"
#include "tolvek/callstack.h"

namespace graphview {
namespace {

constexpr uint32_t kWhite = platform::Rgba(255, 255, 255, 255);
// Washed over the display image before highlights are drawn, so the rest of the graph still shows
// faintly beneath them.
constexpr uint32_t kHighlightWash = platform::Rgba(255, 255, 255, 220);
constexpr uint32_t kCaptureBox = platform::Rgba(220, 220, 220, 255);
constexpr uint32_t kBlack = platform::Rgba(0, 0, 0, 255);
// In the strip's top rows, grey marks each second of relative time and black each fifth;
// kCurrentColumn paints the current frame's column.
constexpr uint32_t kSecondMark = platform::Rgba(128, 128, 128, 255);
constexpr uint32_t kCurrentColumn = platform::Rgba(255, 20, 147, 255);
// Translucent cover of the shade image, cleared over the hint rows and over the columns of frames
// that touch a highlighted node or edge.
constexpr uint32_t kShade = platform::Rgba(0, 0, 0, 100);
// Alpha of the nodes and edges of frames the replay has already passed, against 255 for the
// current frame.
constexpr int kOlderFrameAlpha = 50;
constexpr int kHintRows = 4;

// Saturates rather than wraps: 3000000000 becomes INT_MAX, so huge sizes still give valid box
// arguments.
int ToInt(int64_t value) {
  return static_cast<int>(
      std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Saturates outside about ±9.2e18, where a cast to int64_t would be undefined, and maps NaN to 0;
// halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
int64_t RoundHalfAway(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::round(value));
}

// A white wash (or any colour) blended over a whole image.
void Wash(int image, uint32_t colour) {
  // With no drawing output nothing is washed.
  if (!platform::StartDrawing(platform::ImageOutput(image))) return;
  // Alpha blending lets the colour's alpha set how much of the image survives: 255 hides it, 220
  // leaves it faint.
  platform::DrawingMode(platform::kDrawAlphaBlend);
  platform::Box(0, 0, platform::OutputWidth(), platform::OutputHeight(), colour);
  platform::StopDrawing();
}

// The box behind the nodes that only the capture knows, and its caption, in canvas pixels.
struct CaptureBox {
  // False when no node is only in the capture; the other fields then stay zero and callers skip
  // the box.
  bool any = false;
  // captionY is where the caption paragraph starts; captionHeight is twice the font size in
  // pixels, room for the caption.
  double x = 0, y = 0, w = 0, h = 0, captionY = 0;
  int64_t captionHeight = 0;
};

// Treats the capture-only nodes as one column: top comes from the first such node, bottom, x and
// height from the last, width from the widest. The code takes top as the larger graph y, since the
// height is top − bottom. Example with fs 10, node height 36 and nodes at y 300 and 100: top = 300
// + 18 + 40 = 358, bottom = 100 − 18 − 10 = 72, a height of 286 graph units. The extra 4·fs above
// the top node holds the caption.
CaptureBox PlaceCaptureBox(const GraphModel& model, double fs) {
  const ViewState& view = model.view;
  const GraphLayout& layout = model.layout;
  CaptureBox box;
  double top = 0, bottom = 0, x = 0, widest = 0, lastHeight = 0;
  for (const GraphNode& node : layout.nodes) {
    if (!node.onlyInCapture) continue;
    box.any = true;
    if (top == 0) top = node.y;
    bottom = node.y;
    x = node.x;
    widest = std::max(widest, node.width);
    lastHeight = node.height;
  }
  if (!box.any) return box;
  top += lastHeight / 2 + 4 * fs;
  bottom -= lastHeight / 2 + fs;
  double left = x - widest / 2 - fs;
  double boxWidth = widest + 2 * fs;
  // The scroll offset is added to each position; FitDrawing subtracts it again when it works out
  // the drawing's middle.
  box.x = view.scrollX + static_cast<double>(GraphXToPixel(view, layout, left));
  box.y = view.scrollY + static_cast<double>(GraphYToPixel(view, layout, top));
  box.w = static_cast<double>(GraphWidthToPixels(view, layout, boxWidth));
  box.h = static_cast<double>(GraphHeightToPixels(view, layout, top - bottom));
  box.captionY = view.scrollY + static_cast<double>(GraphYToPixel(view, layout, top - fs / 2));
  box.captionHeight = 2 * GraphHeightToPixels(view, layout, fs);
  return box;
}

// Expects an open vector drawing with the graph font set, as BuildWorkImage and ShiftWorkImage
// provide. The caption is drawn only when the box has width and the caption has height.
void DrawCaptureBox(const GraphModel& model, double fs) {
  const CaptureBox box = PlaceCaptureBox(model, fs);
  if (!box.any) return;
  platform::VectorSourceColor(kCaptureBox);
  platform::AddPathBox(box.x, box.y, box.w, box.h);
  platform::FillPath();
  if (box.w > 0 && box.captionHeight > 0) {
    platform::VectorSourceColor(kBlack);
    platform::MovePathCursor(box.x, box.captionY);
    platform::DrawVectorParagraph("Only in PCAP", box.w, static_cast<double>(box.captionHeight),
                                  platform::kParagraphCenter);
  }
}

// Where DrawCaptureBox draws: the box and its caption's paragraph.
PixelBox CaptureExtent(const GraphModel& model, double fs) {
  // Width and height can come out negative after conversion, and the caption may stick out of the
  // box, so min and max over all edges give an ordered box; with no capture-only node the box is
  // empty.
  const CaptureBox box = PlaceCaptureBox(model, fs);
  if (!box.any) return {};
  const double bottom =
      std::max({box.y, box.y + box.h, box.captionY + static_cast<double>(box.captionHeight)});
  return {std::min(box.x, box.x + box.w), std::min({box.y, box.y + box.h, box.captionY}),
          std::max(box.x, box.x + box.w), bottom};
}

// The pixels DrawCaptureBox may change: its extent and the glyphs' overhang in the font of
// the graph (fontPx).
PixelBox CaptureInkBox(const GraphModel& model, double fs, double fontPx) {
  // The margin of one font size plus two pixels covers glyphs that reach past the caption
  // paragraph, so a pan redraws every pixel the caption may touch.
  const PixelBox extent = CaptureExtent(model, fs);
  if (extent.Empty()) return {};
  const double margin = fontPx + 2;
  return {extent.left - margin, extent.top - margin, extent.right + margin, extent.bottom + margin};
}

// Opens vector drawing on an image the way every drawing of the whole graph starts: in the
// graph's font, with shapes worked out relative to the scroll position, so that a shape comes
// out the same, moved, wherever a pan by whole pixels takes it.
bool StartGraphDrawing(int image, const GraphModel& model) {
  // The origin is the floor of the scroll, so a scroll of -12.7 gives -13; non-finite scrolls give
  // 0 and the value is clamped to ±1e9 to fit an int.
  if (!platform::StartVectorDrawing(platform::ImageOutput(image))) return false;
  auto whole = [](double scroll) {
    return std::isfinite(scroll) ? static_cast<int>(std::clamp(std::floor(scroll), -1e9, 1e9)) : 0;
  };
  platform::VectorOrigin(whole(model.view.scrollX), whole(model.view.scrollY));
  return true;
}

// At least one pixel, since a graph font size far below one pixel would otherwise round to zero.
void SetGraphFont(const GraphModel& model, const RenderSettings& settings, double fs) {
  platform::VectorFont(
      settings.draw.graphFont,
      std::max(1.0, static_cast<double>(GraphHeightToPixels(model.view, model.layout, fs))));
}

// The visible frame at index i of the frame list (level within the timeline mode).
bool Visible(const GraphModel& model, const TimelineFrame& frame) {
  // A frame counts when its level is at most the timeline mode; every frame walk in the renderer
  // skips the others and counts only visible ones.
  return frame.level <= model.TimelineMode;
}

// Draws one band of rows, height high from row y, as runs of equal colour across the width;
// runs of `base`, the colour already there, are left alone.
template <typename ColourAt>
void DrawRuns(int64_t width, int height, int y, const ColourAt& colourAt, uint32_t base = kWhite) {
  // The sentinel x == width flushes the last run. Example with base white and colours W W R R W
  // over width 5: the run of R starts at 2, is drawn at x = 4 as a box 2 wide, and both white runs
  // are skipped.
  if (height <= 0 || width <= 0) return;
  int64_t runStart = 0;
  uint32_t runColour = colourAt(0);
  for (int64_t x = 1; x <= width; ++x) {
    uint32_t colour = x < width ? colourAt(x) : 0;
    if (x < width && colour == runColour) continue;
    if (runColour != base)
      platform::Box(ToInt(runStart), y, ToInt(x - runStart), height, runColour);
    runStart = x;
    runColour = colour;
  }
}

// Where the whole graph is drawn at the smart font size, on the canvas: the box of the nodes
// only the capture knows with its caption, all nodes and all edges.
PixelBox DrawnExtent(const GraphModel& model, const GraphDrawSettings& draw) {
  // Uses the layout's smart font size, not the fs a redraw passes, since it serves FitDrawing
  // right after SmartZoom; empty boxes are skipped so they do not pull the union towards zero.
  const double fs = model.layout.smartFontSize;
  PixelBox all;
  auto add = [&all](const PixelBox& box) {
    if (box.Empty()) return;
    all = all.Empty() ? box
                      : PixelBox{std::min(all.left, box.left), std::min(all.top, box.top),
                                 std::max(all.right, box.right), std::max(all.bottom, box.bottom)};
  };
  add(CaptureExtent(model, fs));
  for (const GraphNode& node : model.layout.nodes) add(NodeExtent(model, node, fs));
  for (const GraphEdge& edge : model.layout.edges) add(EdgeExtent(model, edge, fs, draw));
  return all;
}

// The layout image's fit leaves out what is drawn past the layout's own box: labels along
// edges near its border, outlines, arrowheads, the capture box around its nodes. The fit then
// shrinks until all of it shows and centres it. Labels and pens grow with the zoom, so a few rounds
// settle it.
void FitDrawing(GraphModel& model, const GraphDrawSettings& draw) {
  // Stops once the drawn extent lies inside the canvas, or on an empty or non-finite extent, and
  // gives up after four rounds. Each round shrinks by at most the canvas over the extent plus two
  // pixels: an extent 1002 wide on an 800 canvas gives 800 / 1004 ≈ 0.797. The drawing's middle,
  // as a fraction of the scaled image, is anchored at the canvas middle, and fitZoom follows the
  // new zoom.
  ViewState& view = model.view;
  const double width = static_cast<double>(draw.canvasWidth);
  const double height = static_cast<double>(draw.canvasHeight);
  for (int round = 0; round < 4; ++round) {
    const PixelBox all = DrawnExtent(model, draw);
    if (all.Empty() || !std::isfinite(all.right - all.left) ||
        !std::isfinite(all.bottom - all.top)) {
      return;
    }
    if (all.left >= 0 && all.top >= 0 && all.right <= width && all.bottom <= height) return;
    const double shrink =
        std::min({1.0, width / (all.right - all.left + 2), height / (all.bottom - all.top + 2)});
    // The drawing's middle, as a fraction of the picture, goes to the canvas's middle.
    const double midX = (all.left + all.right) / 2 - view.scrollX;
    const double midY = (all.top + all.bottom) / 2 - view.scrollY;
    view.anchorImageX = static_cast<double>(view.scaledWidth) > 0
                            ? midX / static_cast<double>(view.scaledWidth)
                            : 0.5;
    view.anchorImageY = static_cast<double>(view.scaledHeight) > 0
                            ? midY / static_cast<double>(view.scaledHeight)
                            : 0.5;
    view.anchorCanvasX = view.anchorCanvasY = 0.5;
    view.zoom *= shrink;
    view.fitZoom = view.zoom;
    RescaleView(view, draw.canvasWidth, draw.canvasHeight);
  }
}

// The whole pixels that bring the span from low to high inside 0 to size; a span longer
// than size is centred.
double ShiftInside(double low, double high, int64_t size) {
  // Example: a span from -3.2 to 50 in 100 moves by ceil(3.2) = 4. A span from 0 to 120 is wider
  // than 100, so it moves by round(-20 / 2) = -10 and lies from -10 to 110.
  const double room = static_cast<double>(size);
  if (high - low > room) return std::round((room - low - high) / 2);
  if (low < 0) return std::ceil(-low);
  if (high > room) return -std::ceil(high - room);
  return 0;
}

}  // namespace

namespace detail {

// Tries the factor that fills the width and keeps it when the rounded scaled height also fits,
// else takes the height factor. Image 1000×500 on 800×600: 0.8 gives 800×400, which fits. Image
// 1000×1000: 0.8 gives a height of 800, past 600, so 0.6 is used.
double FitZoom(int64_t imageWidth, int64_t imageHeight, int64_t canvasWidth, int64_t canvasHeight) {
  double fx = static_cast<double>(canvasWidth) / static_cast<double>(imageWidth);
  double fy = static_cast<double>(canvasHeight) / static_cast<double>(imageHeight);
  bool fitsAcross = RoundHalfAway(static_cast<double>(imageWidth) * fx) <= canvasWidth &&
                    RoundHalfAway(static_cast<double>(imageHeight) * fx) <= canvasHeight;
  return fitsAcross ? fx : fy;
}

// Starts round half to even: a 100 pixel strip over 3 frames has columns 33.33 wide, starting at
// 0, 33 and 67.
int64_t StripColumnStart(int64_t i, int64_t stripWidth, int64_t visibleFrames) {
  double cw = static_cast<double>(stripWidth) / static_cast<double>(visibleFrames);
  return RoundHalfEven(static_cast<double>(i) * cw);
}

// Rounds up, 34 in that example, so neighbouring columns meet or overlap by a pixel and leave no
// gap; saturates at the int64_t maximum.
int64_t StripColumnWidth(int64_t stripWidth, int64_t visibleFrames) {
  double cw = static_cast<double>(stripWidth) / static_cast<double>(visibleFrames);
  double up = std::ceil(cw);
  return up >= 9.2e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(up);
}

}  // namespace detail

// With reuse off, UpdateWorkImage rebuilds on every forced, rescaled or scrolled redraw, and
// ShiftWorkImage and the replay cache are never used.
GraphRenderer::GraphRenderer(bool reuse) : m_reuse(reuse) {}

// The replay image is a washed copy of the work image, so it is dropped here, and the build
// counter puts a new value into the next ReplayKey. If the image cannot be created or drawn on,
// m_work may stay empty, and Redraw returns without output.
void GraphRenderer::BuildWorkImage(GraphModel& model, const RenderSettings& settings, double fs) {
  TOLVEK_TRACE("BuildWorkImage");
  m_work.Reset();
  m_replay.Reset();
  ++m_graphBuilds;
  m_work.Reset(platform::CreateImage(platform::kNewNumber, ToInt(settings.draw.canvasWidth),
                                     ToInt(settings.draw.canvasHeight), kWhite));
  if (!m_work || !StartGraphDrawing(m_work.Number(), model)) return;
  SetGraphFont(model, settings, fs);
  DrawCaptureBox(model, fs);
  for (const GraphNode& node : model.layout.nodes) DrawNode(model, node, fs, 255, settings.draw);
  for (const GraphEdge& edge : model.layout.edges) DrawEdge(model, edge, fs, 255, settings.draw);
  platform::StopVectorDrawing();
}

bool GraphRenderer::ShiftWorkImage(GraphModel& model, const RenderSettings& settings, double fs,
                                   const WorkKey& key) {
  // Shifting needs a work image drawn for the same key in all but the scroll; WholePixelPan then
  // decides whether the change is a whole-pixel pan and gives its dx and dy.
  if (!m_reuse || !m_work) return false;
  WorkKey unscrolled = key;
  unscrolled.scrollX = m_workKey.scrollX;
  unscrolled.scrollY = m_workKey.scrollY;
  if (!(unscrolled == m_workKey)) return false;
  int64_t dx = 0, dy = 0;
  if (!WholePixelPan(m_workKey.scrollX, m_workKey.scrollY, key.scrollX, key.scrollY, key.width,
                     key.height, dx, dy))
    return false;
  TOLVEK_TRACE("ShiftWorkImage");

  // Every item of a full drawing, in its order: the capture box, the nodes, the edges.
  const double fontPx =
      std::max(1.0, static_cast<double>(GraphHeightToPixels(model.view, model.layout, fs)));
  // The member vector keeps its storage between pans. Slot 0 is the capture box, then one slot per
  // node and one per edge, the order ShiftWorkImage's redraw loop walks plan.inks in.
  std::vector<PanItem>& items = m_panItems;
  items.resize(1 + model.layout.nodes.size() + model.layout.edges.size());
  size_t i = 0;
  // The capture box's reach is only its ink box; nodes and edges get theirs from NodeReach and
  // EdgeReach for this pan, and edges also fill their thinLines.
  items[i].reach = {.ink = CaptureInkBox(model, fs, fontPx)};
  items[i++].thinLines.clear();
  for (const GraphNode& node : model.layout.nodes) {
    items[i].reach = NodeReach(model, node, fs, settings.draw, dx, dy);
    items[i++].thinLines.clear();
  }
  for (const GraphEdge& edge : model.layout.edges) {
    items[i].thinLines.clear();
    items[i].reach = EdgeReach(model, edge, fs, settings.draw, dx, dy, items[i].thinLines);
    ++i;
  }
  // When PlanPan rejects moving the pixels along, the false return makes UpdateWorkImage build the
  // whole image.
  const PanPlan plan = PlanPan(dx, dy, key.width, key.height, items);
  if (!plan.movesAlong) return false;

  // The replay copy shows the old scroll position, so it is dropped before the work image changes.
  m_replay.Reset();
  if (!platform::StartDrawing(platform::ImageOutput(m_work.Number()))) return false;
  // Moves the pixels by dx and dy and fills the uncovered part with white.
  platform::ScrollOutput(ToInt(dx), ToInt(dy), kWhite);
  platform::StopDrawing();
  if (!StartGraphDrawing(m_work.Number(), model)) return false;
  // Each area from white, with everything that reaches it in the order of a full drawing.
  for (const PixelArea& area : plan.redrawn) {
    // Each redrawn area is clipped, filled white and drawn again with every item whose ink meets
    // it, in the order of a full build, so overlaps stack as BuildWorkImage stacks them.
    const int x = ToInt(area.left), y = ToInt(area.top);
    const int w = ToInt(area.right - area.left), h = ToInt(area.bottom - area.top);
    platform::ClipVectorDrawing(x, y, w, h);
    platform::VectorSourceColor(kWhite);
    platform::AddPathBox(x, y, w, h);
    platform::FillPath();
    SetGraphFont(model, settings, fs);
    const std::vector<PixelArea>& inks = plan.inks;
    i = 0;
    if (Meet(inks[i++], area)) DrawCaptureBox(model, fs);
    for (const GraphNode& node : model.layout.nodes) {
      if (Meet(inks[i++], area)) DrawNode(model, node, fs, 255, settings.draw);
    }
    for (const GraphEdge& edge : model.layout.edges) {
      if (Meet(inks[i++], area)) DrawEdge(model, edge, fs, 255, settings.draw);
    }
  }
  platform::StopVectorDrawing();
  // The key moves only after a successful shift; any false return leads to a full build under the
  // new key.
  m_workKey = key;
  return true;
}

void GraphRenderer::AdvanceReplay(GraphModel& model, const RenderSettings& settings, double fs,
                                  int64_t upTo) {
  // Anything that changes which frames are drawn, or how, is in the key, including the build
  // counter, so a rebuilt work image forces a new replay.
  ReplayKey key{m_workKey, m_graphBuilds, model.TimelineMode, settings.hideUnvisitedGraphparts,
                settings.smartHighlight};
  // Walking backwards, upTo below m_replayNext, also restarts, since drawn frames cannot be taken
  // off; walking forward only draws the frames between.
  if (!m_reuse || !m_replay || !(key == m_replayKey) || upTo < m_replayNext) {
    ++m_replayBuilds;
    m_replay.Reset(platform::CopyImage(m_work.Number(), platform::kNewNumber));
    // A fully opaque wash hides the graph entirely when unvisited parts are hidden; alpha 250
    // leaves a trace of it.
    Wash(m_replay.Number(),
         platform::Rgba(255, 255, 255, settings.hideUnvisitedGraphparts ? 255 : 250));
    m_replayKey = key;
    m_replayNext = 0;
    m_replayFrameIndex = 0;
    m_drawnNodes.clear();
    m_drawnEdges.clear();
  }
  // Nothing is left to add, or the copy failed and there is no replay image.
  if (m_replayNext >= upTo || !m_replay) return;
  if (!platform::StartVectorDrawing(platform::ImageOutput(m_replay.Number()))) return;
  // Without smart highlighting a frame contributes at most its first two nodes and first edge, the
  // same limits DrawReplay uses for the current frame.
  const size_t nodeLimit = settings.smartHighlight ? SIZE_MAX : 2;
  const size_t edgeLimit = settings.smartHighlight ? SIZE_MAX : 1;
  // Draws visible frames 0 to upTo − 1, counted by m_replayNext. The frame index stops just past
  // the last one drawn, where DrawReplay starts looking for the current frame: moving from frame 7
  // to 10 draws only visible frames 7, 8 and 9.
  for (; m_replayFrameIndex < model.Frames.size() && m_replayNext < upTo; ++m_replayFrameIndex) {
    const TimelineFrame& frame = model.Frames[m_replayFrameIndex];
    if (!Visible(model, frame)) continue;
    for (size_t n = 0; n < frame.nodeRefs.size() && n < nodeLimit; ++n) {
      const GraphNode* node = frame.nodeRefs[n];
      // Each node and edge is drawn once per replay image, since drawing it again at low alpha
      // would darken it.
      if (!node || !m_drawnNodes.insert(node).second) continue;
      DrawNode(model, *node, fs, kOlderFrameAlpha, settings.draw);
    }
    for (size_t e = 0; e < frame.edgeRefs.size() && e < edgeLimit; ++e) {
      const GraphEdge* edge = frame.edgeRefs[e];
      if (!edge || !m_drawnEdges.insert(edge).second) continue;
      DrawEdge(model, *edge, fs, kOlderFrameAlpha, settings.draw);
    }
    ++m_replayNext;
  }
  platform::StopVectorDrawing();
}

bool GraphRenderer::PrepareView(GraphModel& model, const RenderSettings& settings,
                                RenderOutput& out) {
  ViewState& view = model.view;
  const int64_t width = settings.draw.canvasWidth;
  const int64_t height = settings.draw.canvasHeight;
  // No layout image, no nodes or a canvas without area leaves nothing to draw, and Redraw returns
  // the output untouched.
  if (!view.layoutImage.IsSet() || model.layout.nodes.empty() || width <= 0 || height <= 0) {
    return false;
  }
  bool fitted = false;
  // A zoom of 0 means no fit has been made yet: the fit zoom is taken and the image centre
  // anchored at the canvas centre.
  if (view.zoom == 0) {
    view.fitZoom = detail::FitZoom(view.layoutImage.width, view.layoutImage.height, width, height);
    view.zoom = view.fitZoom;
    view.anchorImageX = view.anchorImageY = view.anchorCanvasX = view.anchorCanvasY = 0.5;
    fitted = true;
  }
  view.zoom = std::min(view.zoom, ZoomCap(view.layoutImage));
  // beforeRescale, when set, runs before the view is scaled anew, and out.rescaled tells the
  // caller and UpdateWorkImage that it happened.
  if (fitted || !view.scaledValid || view.zoom != view.scaledZoom) {
    if (settings.beforeRescale) settings.beforeRescale();
    RescaleView(view, width, height);
    out.rescaled = true;
  }
  // SmartZoom runs while the smart font size is still 0; FitDrawing comes after it, because
  // DrawnExtent measures at that font size.
  if (model.layout.smartFontSize == 0) SmartZoom(model, settings.draw);
  if (fitted) FitDrawing(model, settings.draw);
  // A zoom step is a tenth of the distance between the maximum and the fit zoom.
  view.zoomStep = std::abs(view.maxZoom - view.fitZoom) / 10;
  return true;
}

void GraphRenderer::UpdateWorkImage(GraphModel& model, const RenderSettings& settings, double fs,
                                    bool force, bool rescaled) {
  const ViewState& view = model.view;
  // With reuse a forced redraw draws the graph again only when something it depends on
  // changed.
  WorkKey key{view.scaledZoom,
              view.scrollX,
              view.scrollY,
              settings.draw.canvasWidth,
              settings.draw.canvasHeight,
              model.revision,
              settings.draw.graphFont,
              settings.draw.horizontallyIsolatedEdgeLabels,
              fs};
  // With reuse only the key decides, so force and rescaled are ignored: a change of zoom, scroll,
  // canvas, revision, font, label setting or fs changes the key. Without reuse the last scroll
  // Redraw stored serves to detect a pan.
  bool rebuild = m_reuse ? !m_work || !(key == m_workKey)
                         : (force || rescaled || !m_work || view.scrollX != view.lastScrollX ||
                            view.scrollY != view.lastScrollY);
  // A pan is tried first; the key is stored before a full build, so a failed build is not retried
  // until the key changes.
  if (rebuild && !ShiftWorkImage(model, settings, fs, key)) {
    m_workKey = key;
    BuildWorkImage(model, settings, fs);
  }
}

const TimelineFrame* GraphRenderer::DrawReplay(GraphModel& model, const RenderSettings& settings,
                                               double fs, int64_t visible, bool& hoveredShown) {
  const ViewState& view = model.view;
  // Frames at and past the current one are not replayed; a current frame past the visible count
  // stops the replay at its end.
  const int64_t upTo = std::clamp<int64_t>(view.currentFrame, 0, visible);
  AdvanceReplay(model, settings, fs, upTo);
  // Falls back to the work image when no replay image could be made.
  m_display.Reset(
      platform::CopyImage(m_replay ? m_replay.Number() : m_work.Number(), platform::kNewNumber));
  // The frame the walk reaches next is the current one, when there is one.
  const TimelineFrame* current = nullptr;
  // After AdvanceReplay the frame index sits past the last replayed frame, so the next visible
  // frame from there is the current one.
  size_t index = m_replayFrameIndex;
  while (index < model.Frames.size() && !Visible(model, model.Frames[index])) ++index;
  if (view.currentFrame >= 0 && view.currentFrame < visible && index < model.Frames.size()) {
    current = &model.Frames[index];
  }
  const GraphNode* hovered = view.hoveredNode;
  // The hovered node counts as shown when the replay or the current frame has drawn it; Redraw
  // uses this to decide on the hover effect.
  hoveredShown = hovered && m_drawnNodes.count(hovered);
  if (current && platform::StartVectorDrawing(platform::ImageOutput(m_display.Number()))) {
    // The current frame's nodes and edges are drawn at full alpha over the faint replay, under the
    // same limits.
    const size_t nodeLimit = settings.smartHighlight ? SIZE_MAX : 2;
    const size_t edgeLimit = settings.smartHighlight ? SIZE_MAX : 1;
    for (size_t n = 0; n < current->nodeRefs.size() && n < nodeLimit; ++n) {
      if (const GraphNode* node = current->nodeRefs[n]) {
        DrawNode(model, *node, fs, 255, settings.draw);
        hoveredShown = hoveredShown || node == hovered;
      }
    }
    for (size_t e = 0; e < current->edgeRefs.size() && e < edgeLimit; ++e) {
      if (const GraphEdge* edge = current->edgeRefs[e]) {
        DrawEdge(model, *edge, fs, 255, settings.draw);
      }
    }
    platform::StopVectorDrawing();
  }
  return current;
}

const TimelineFrame* GraphRenderer::DrawGraphWithHighlights(GraphModel& model,
                                                            const RenderSettings& settings,
                                                            double fs) {
  m_display.Reset(platform::CopyImage(m_work.Number(), platform::kNewNumber));
  // In frames mode highlights are left to the strip's shade; otherwise the graph is washed and
  // each entry drawn at full alpha, its node when it has one, else its edge.
  if (!settings.framesMode && !model.Highlights.empty()) {
    Wash(m_display.Number(), kHighlightWash);
    if (platform::StartVectorDrawing(platform::ImageOutput(m_display.Number()))) {
      for (const HighlightEntry& entry : model.Highlights) {
        if (entry.node) {
          DrawNode(model, *entry.node, fs, 255, settings.draw);
        } else if (entry.edge) {
          DrawEdge(model, *entry.edge, fs, 255, settings.draw);
        }
      }
      platform::StopVectorDrawing();
    }
  }
  // The current frame is the one whose position among visible frames equals currentFrame; out of
  // range gives null.
  int64_t idx = 0;
  for (const TimelineFrame& frame : model.Frames) {
    if (!Visible(model, frame)) continue;
    if (idx == model.view.currentFrame) return &frame;
    ++idx;
  }
  return nullptr;
}

// The hovered node, enlarged to the target label size when labels are drawn smaller.
void GraphRenderer::DrawHoveredNode(GraphModel& model, const RenderSettings& settings, double fs) {
  // Expects a hovered node; Redraw only calls it when there is one.
  ViewState& view = model.view;
  const GraphLayout& layout = model.layout;
  GraphNode* hovered = view.hoveredNode;
  if (!platform::StartVectorDrawing(platform::ImageOutput(m_display.Number()))) return;
  // Zoom, anchors and scroll change only to draw the enlarged node and are restored from this copy
  // at the end.
  const ViewState saved = view;
  const double cx = view.scrollX + static_cast<double>(GraphXToPixel(view, layout, hovered->x));
  const double cy = view.scrollY + static_cast<double>(GraphYToPixel(view, layout, hovered->y));
  const int64_t target = settings.draw.smartzoomTargetFontsize;
  // The target pixel size, in graph units, exceeds fs when labels are drawn smaller than the
  // target.
  if (PixelsToGraphUnits(view, layout, target) > fs) {
    view.anchorImageX = CanvasXToImageFraction(view, RoundHalfEven(cx));
    view.anchorImageY = CanvasYToImageFraction(view, RoundHalfEven(cy));
    view.anchorCanvasX = cx / static_cast<double>(settings.draw.canvasWidth);
    view.anchorCanvasY = cy / static_cast<double>(settings.draw.canvasHeight);
    // Anchored at the node's own canvas position, the view zooms to the maximum with the node's
    // centre staying put.
    view.zoom = view.maxZoom;
    RescaleView(view, settings.draw.canvasWidth, settings.draw.canvasHeight);
    // The target font size in graph units at the maximum zoom, used as the node's font size.
    const double size = PixelsToGraphUnits(view, layout, target);
    // Enlarged about a node near the edge, the node would reach past it and be cut: it moves
    // in by whole pixels until it lies inside the canvas.
    const PixelBox extent = NodeExtent(model, *hovered, size);
    if (!extent.Empty()) {
      view.scrollX += ShiftInside(extent.left, extent.right, settings.draw.canvasWidth);
      view.scrollY += ShiftInside(extent.top, extent.bottom, settings.draw.canvasHeight);
    }
    DrawNode(model, *hovered, size, 255, settings.draw);
  } else {
    DrawNode(model, *hovered, fs, 255, settings.draw);
  }
  // Restores the view, so the next redraw sees the zoom and scroll from before.
  view = saved;
  platform::StopVectorDrawing();
}

RenderOutput GraphRenderer::Redraw(GraphModel& model, const RenderSettings& settings, bool force) {
  TOLVEK_TRACE("RedrawGraph");
  RenderOutput out;
  // The output images are dropped at the start, so an early return never hands back images from an
  // earlier call.
  m_display.Reset();
  m_strip.Reset();
  m_shade.Reset();
  ViewState& view = model.view;
  // The scroll is still recorded on failure, so a later redraw without reuse does not count this
  // scroll as a pan.
  if (!PrepareView(model, settings, out)) {
    view.lastScrollX = view.scrollX;
    view.lastScrollY = view.scrollY;
    return out;
  }
  const double fs = model.layout.smartFontSize;
  UpdateWorkImage(model, settings, fs, force, out.rescaled);
  // Without a work image the output stays marked empty.
  if (!m_work) return out;
  out.empty = false;

  // The overlays.
  const int64_t visible = CountVisibleFrames(model);
  const TimelineFrame* current = nullptr;
  bool hoveredShown = false;
  if (settings.framesMode && !model.Frames.empty()) {
    current = DrawReplay(model, settings, fs, visible, hoveredShown);
  } else {
    current = DrawGraphWithHighlights(model, settings, fs);
  }
  // Shows the current frame over the last visible index: frame 3 with 10 visible frames reads
  // "3/9".
  out.frameNumber = std::to_string(view.currentFrame) + "/" + std::to_string(visible - 1);
  if (current) {
    out.frameTimestamp = FormatFrameTime(*current, settings.showOriginalTimestamps);
    out.frameMessage = current->message;
  } else {
    out.frameTimestamp = out.frameMessage = "N/A";
  }
  // In frames mode with frames the hover effect appears only once the replay or the current frame
  // has shown the node.
  if (view.hoveredNode && settings.hoverEffects &&
      (!settings.framesMode || model.Frames.empty() || hoveredShown)) {
    DrawHoveredNode(model, settings, fs);
  }

  DrawStrip(model, settings, visible);
  out.display = m_display.Number();
  out.strip = m_strip.Number();
  out.shade = m_shade.Number();
  // Stored after drawing, for the next UpdateWorkImage without reuse to tell whether the view has
  // been panned.
  view.lastScrollX = view.scrollX;
  view.lastScrollY = view.scrollY;
  return out;
}

void GraphRenderer::DrawStrip(const GraphModel& model, const RenderSettings& settings,
                              int64_t visible) {
  const int64_t stripWidth = settings.stripWidth;
  const int64_t stripHeight = settings.stripHeight;
  // A strip without area leaves m_strip empty; with no frames the strip stays plain white.
  if (stripWidth <= 0 || stripHeight <= 0) return;
  m_strip.Reset(
      platform::CreateImage(platform::kNewNumber, ToInt(stripWidth), ToInt(stripHeight), kWhite));
  if (!m_strip || model.Frames.empty() || visible <= 0) return;
  // All frame columns share this rounded-up width, while their starts come from StripColumnStart.
  const int64_t w = detail::StripColumnWidth(stripWidth, visible);
  const int64_t width = stripWidth;
  const int h = ToInt(stripHeight);
  // The strip holds far more frames than pixels. Every mark is a box the whole height of its
  // rows, and a later box covers an earlier one, so each pixel column shows the last mark of
  // each kind that reaches it: those are found first, then drawn as runs of equal colour.
  std::vector<uint32_t> hint(static_cast<size_t>(width), 0), bar(hint), line(hint), middle(hint);
  // Marks one frame's pixel columns, clamped to the strip; later frames overwrite earlier ones, as
  // their boxes would cover them.
  auto mark = [&](std::vector<uint32_t>& columns, int64_t i, uint32_t colour) {
    int64_t from = std::max<int64_t>(detail::StripColumnStart(i, stripWidth, visible), 0);
    int64_t to = std::min<int64_t>(from + w, width);
    for (int64_t x = from; x < to; ++x) columns[static_cast<size_t>(x)] = colour;
  };
  // The last marked times are stored rounded: a frame at 1.4 s marks grey and sets lastGrey to 1,
  // so the next grey mark comes at 2.0 s.
  int64_t lastGrey = 0, lastBlack = 0, i = 0;
  for (const TimelineFrame& frame : model.Frames) {
    if (!Visible(model, frame)) continue;
    // The black five-second mark is set after the grey one and so wins where both fall in the same
    // column.
    if (settings.showHintsForSeconds && frame.relTime - static_cast<double>(lastGrey) >= 1.0) {
      lastGrey = RoundHalfEven(frame.relTime);
      mark(hint, i, kSecondMark);
    }
    if (settings.showHintsForSeconds && frame.relTime - static_cast<double>(lastBlack) >= 5.0) {
      lastBlack = RoundHalfEven(frame.relTime);
      mark(hint, i, kBlack);
    }
    // A frame's bar takes the fill colour of its first node and its line the colour of its first
    // edge; without one, 0.
    uint32_t barColour = frame.nodeRefs.empty() || !frame.nodeRefs.front()
                             ? 0
                             : GetColorByName(frame.nodeRefs.front()->fillcolor, 255);
    uint32_t lineColour = frame.edgeRefs.empty() || !frame.edgeRefs.front()
                              ? 0
                              : GetColorByName(frame.edgeRefs.front()->color, 255);
    // A colour the table lacks draws nothing.
    if (platform::Alpha(barColour)) {
      // middle keeps whichever of bar or line came last, for rows that both bands cover.
      mark(bar, i, barColour);
      mark(middle, i, barColour);
    }
    if (platform::Alpha(lineColour)) {
      mark(line, i, lineColour);
      mark(middle, i, lineColour);
    }
    ++i;
  }
  // The current column is painted only where no bar or line colour lies.
  const int64_t currentFrom =
      detail::StripColumnStart(model.view.currentFrame, stripWidth, visible);
  // The rows each kind of box covers, as the boxes are given (a negative height reaches up).
  auto rows = [&](int y, int height, int row) {
    // A negative height counts upwards from y: with h = 10 the bar band is at y 7 with height -5,
    // rows 2 to 6. With h = 40 the bar covers rows 7 to 31 and the line rows 19 and 20.
    return height >= 0 ? row >= y && row < y + height : row >= y + height && row < y;
  };
  // Priority per pixel: bar or line colour, then the current column, then a hint in the top rows,
  // then white.
  auto colourAt = [&](int row, int64_t x) -> uint32_t {
    const size_t c = static_cast<size_t>(x);
    const bool inBar = rows(7, h - 15, row), inLine = rows(h / 2 - 1, 2, row);
    uint32_t top = inBar && inLine ? middle[c] : inBar ? bar[c] : inLine ? line[c] : 0;
    if (top) return top;
    if (x >= currentFrom && x < currentFrom + w) return kCurrentColumn;
    if (row < kHintRows && hint[c]) return hint[c];
    return kWhite;
  };
  if (!platform::StartDrawing(platform::ImageOutput(m_strip.Number()))) return;
  // Rows of one kind (which boxes reach them) look alike: one band of boxes each.
  for (int row = 0; row < h;) {
    // Rows with the same kind get the same colour in every column. With h = 40 the bands are rows
    // 0–3, 4–6, 7–18, 19–20, 21–31 and 32–39, six bands of boxes in all.
    auto kind = [&](int r) {
      return (rows(7, h - 15, r) ? 1 : 0) | (rows(h / 2 - 1, 2, r) ? 2 : 0) |
             (r < kHintRows ? 4 : 0);
    };
    int band = row + 1;
    while (band < h && kind(band) == kind(row)) ++band;
    // Runs of white are skipped, since the strip image starts white.
    DrawRuns(width, band - row, row, [&](int64_t x) { return colourAt(row, x); });
    row = band;
  }
  platform::StopDrawing();

  // Without highlights no shade image is made, and out.shade gets the number of the empty handle.
  if (model.Highlights.empty()) return;
  std::unordered_set<const GraphNode*> nodes;
  std::unordered_set<const GraphEdge*> edges;
  for (const HighlightEntry& entry : model.Highlights) {
    if (entry.node) {
      nodes.insert(entry.node);
    } else if (entry.edge) {
      edges.insert(entry.edge);
    }
  }
  m_shade.Reset(
      platform::CreateImage(platform::kNewNumber, ToInt(stripWidth), ToInt(stripHeight), kShade));
  if (!m_shade || !platform::StartDrawing(platform::ImageOutput(m_shade.Number()))) return;
  // Writing all channels replaces the shade's alpha instead of blending, so a clear box takes the
  // shade away.
  platform::DrawingMode(platform::kDrawAllChannels);
  constexpr uint32_t kClear = platform::Rgba(0, 0, 0, 0);
  // The hint rows always stay unshaded.
  platform::Box(0, 0, ToInt(stripWidth), kHintRows, kClear);
  std::vector<uint32_t> lit(static_cast<size_t>(width), kShade);
  i = 0;
  for (const TimelineFrame& frame : model.Frames) {
    if (!Visible(model, frame)) continue;
    // A frame is lit when any of its node or edge references is highlighted, regardless of the
    // node and edge limits used when drawing.
    if (std::any_of(frame.nodeRefs.begin(), frame.nodeRefs.end(),
                    [&](const GraphNode* n) { return nodes.count(n) > 0; }) ||
        std::any_of(frame.edgeRefs.begin(), frame.edgeRefs.end(),
                    [&](const GraphEdge* e) { return edges.count(e) > 0; })) {
      mark(lit, i, kClear);
    }
    ++i;
  }
  // Only the clear runs are drawn, the base being the shade already there, over the rows below the
  // hints.
  DrawRuns(
      width, h - kHintRows, kHintRows, [&](int64_t x) { return lit[static_cast<size_t>(x)]; },
      kShade);
  platform::StopDrawing();
}

}  // namespace graphview
