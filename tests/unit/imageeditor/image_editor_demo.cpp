// The editor on a picture with one object of each kind, then the colour window of the
// balloon, each photographed from the screen. With ESCAPE_SHOTS, the screen with the three
// tool windows open, and again after Escape was pressed in each, the focus in one of its
// fields. Meant for xvfb-run.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <cstdio>

#include "gui/gadget_screenshot.h"
#include "imageeditor/editor_state.h"
#include "imageeditor/image_editor.h"
#include "platform/window_system.h"

using namespace imageeditor;

// Once the running editor has a canvas, a loop hook counts turns and acts on fixed ones. It
// resizes the window, adds objects, then places and labels them, and photographs the editor and
// its colour window. With a fourth argument it also opens the other two tool windows, focuses a
// field in each and presses Escape, photographing the screen before and after. Each step posts
// events, so a later turn sees the effect of an earlier one, and ok is chained with && so any
// failed check or save stays failed.
int main(int argc, char** argv) {
  // Too few paths exits with 2, apart from the 1 of a failed run.
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: image_editor_demo PICTURE EDITOR_SHOT COLOUR_SHOT [ESCAPE_SHOTS]\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::string editorShot = argv[2], colourShot = argv[3];
  const std::string escapeShots = argc > 4 ? argv[4] : "";
  int turn = 0;
  bool ok = false;
  // The tool windows by title, and the field inside each that has the focus when Escape comes.
  const char* const tools[][2] = {
      {"Fill-Color", "hex"}, {"Line-Thickness", "spin"}, {"Text", "editor"}};
  auto screen = [](const std::string& path) {
    // Twenty rounds of event processing let posted events and repaints land before the capture.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    // This captures a fixed 1600 by 1000 region from the screen's top left corner, not a single
    // window.
    int image = platform::CaptureScreen(platform::kNewNumber, 0, 0, 1600, 1000);
    bool saved = image && platform::SaveImage(image, path);
    if (image) platform::FreeImage(image);
    return saved;
  };
  auto shoot = [](int window, const std::string& path) {
    platform::SetActiveWindow(window);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    // The extra 20 and 60 pixels make the capture wider and taller than the window's reported
    // size.
    int image = platform::CaptureScreen(
        platform::kNewNumber, platform::WindowX(window), platform::WindowY(window),
        platform::WindowWidth(window) + 20, platform::WindowHeight(window) + 60);
    bool saved = image && platform::SaveImage(image, path);
    if (image) platform::FreeImage(image);
    return saved;
  };
  platform::SetLoopHook([&] {
    EditorState* s = RunningEditor();
    // Turns count only while an editor with a canvas is running, so every turn number below starts
    // from that moment.
    if (!s || !s->canvas) return;
    ++turn;
    // Gaps between handled turns, such as 1 to 3 or 6 to 12, give posted events time to be
    // processed.
    if (turn == 1) {
      platform::ResizeWindow(s->window, 60, 40, 1100, 760);
    } else if (turn == 3) {
      const int kinds[] = {21, 23, 22, 27, 25, 26, 24};
      // Each kind is posted as its own menu event, and the items these create are placed on the
      // next handled turn.
      for (int kind : kinds) platform::PostEvent(platform::kEventMenu, s->window, 0, 0, kind);
    } else if (turn == 4) {
      const double places[][2] = {{30, 30},   {260, 30},  {490, 30}, {30, 250},
                                  {260, 250}, {490, 250}, {720, 130}};
      // At most seven items are moved, one per row of places, and any further item keeps its
      // position.
      for (size_t i = 0; i < s->items.size() && i < 7; ++i) {
        s->items[i]->x = places[i][0], s->items[i]->y = places[i][1];
        AnnotationObject& o = *s->items[i]->object;
        if (o.inittype == 25) o.properties["Text"] = "Text: the sample's process";
        if (o.inittype == 26) o.properties["Text"] = "Note: written by the sample";
        if (o.inittype == 24) o.properties["Text"] = "Balloon: look here";
        if (o.inittype == 22) o.properties["Text"] = "Ellipse";
      }
      // The last item becomes current, so the fill colour menu posted on turn 6 acts on it.
      s->current = s->items.back()->object.get();
      platform::PostEvent(platform::kEventMenu, s->window, 0, 0, kMenuSelectNone);
    } else if (turn == 6) {
      ok = shoot(s->window, editorShot);
      platform::PostEvent(platform::kEventMenu, s->window, 0, 0, kMenuFillColor);
    } else if (turn == 12) {
      int colour = platform::FindWindowByTitle("Fill-Color");
      ok = ok && colour >= 0 && shoot(colour, colourShot);
      // Without a fourth argument the run ends here; otherwise the line thickness and text windows
      // open beside the colour one.
      if (escapeShots.empty()) {
        platform::ScriptMessageAnswer(platform::kResultNo);  // the annotations are not saved
        platform::PostEvent(platform::kEventCloseWindow, s->window, -1);
      } else {
        platform::PostEvent(platform::kEventMenu, s->window, 0, 0, kMenuLineThickness);
        platform::PostEvent(platform::kEventMenu, s->window, 0, 0, kMenuText);
      }
    } else if (turn == 16) {
      // All three tool windows must exist before the before-shot counts.
      for (const auto& tool : tools) ok = ok && platform::FindWindowByTitle(tool[0]) >= 0;
      ok = ok && screen(escapeShots + "-before.png");
    } else if (turn >= 17 && turn <= 22) {
      // Odd turns give a field the focus; even ones press Escape there.
      const auto& tool = tools[(turn - 17) / 2];
      // Turns 17 and 18 handle the first tool, 19 and 20 the second, and 21 and 22 the third,
      // since (turn - 17) / 2 gives 0, 0, 1, 1, 2, 2.
      int window = platform::FindWindowByTitle(tool[0]);
      QWidget* field = window >= 0
                           ? platform::GadgetWidget(platform::FindGadgetByName(window, tool[1]))
                           : nullptr;
      if (!field) {
        ok = false;
      } else if (turn % 2) {
        // The field's window is activated first so that its focus takes effect inside that window.
        field->window()->activateWindow();
        field->setFocus();
      } else {
        QTest::keyClick(field, Qt::Key_Escape);
      }
    } else if (turn == 25) {
      for (const auto& tool : tools) {
        const bool open = platform::FindWindowByTitle(tool[0]) >= 0;
        std::printf("%s window after Escape: %s\n", tool[0], open ? "open" : "closed");
        // The run passes only if every tool window has closed after its Escape.
        ok = ok && !open;
      }
      ok = ok && screen(escapeShots + "-after.png");
      platform::ScriptMessageAnswer(platform::kResultNo);  // the annotations are not saved
      platform::PostEvent(platform::kEventCloseWindow, s->window, -1);
    }
  });
  // The editor opens on the picture named by the first argument, and the hook above drives it
  // until it posts the close.
  detail::EditImageRequester("Export canvas to bitmap ...", argv[1], platform::kNoParent, 0x11E25,
                             "");
  std::printf("editor: %s, colour window: %s\n", ok ? "saved" : "missing",
              ok ? "saved" : "missing");
  return ok ? 0 : 1;
}
