// The editor window: opening it on a picture, its menus and bars, the zoom, the loop that
// serves it and the end that keeps or discards.
#include <sys/stat.h>

#include <cmath>

#include "editor_internal.h"
#include "gui/requester_geometry.h"
#include "imageeditor/annotation_render.h"
#include "imageeditor/image_editor.h"
#include "picture_files.h"
#include "platform/drawing.h"
#include "platform/window_system.h"
#include "tolvek/callstack.h"

namespace imageeditor {

namespace {
// The one editor whose loop runs, pointing at the state local to EditImageRequester; it is set
// only after the picture has loaded and cleared after EndEditor, so it is never left pointing at a
// finished call's state.
EditorState* g_running = nullptr;
// The name under which RequesterGeometry loads and saves the window's place and size, kept apart
// per editor by s.id.
constexpr const char* kGeometryFile = "EditImageRequester";
}  // namespace

// nullptr whenever no EditImageRequester loop is running.
EditorState* RunningEditor() {
  return g_running;
}

// The image is freed only while its number still names an image, so an item holding 0 or an image
// already freed elsewhere frees nothing.
CanvasItem::~CanvasItem() {
  if (image && platform::IsImage(image)) platform::FreeImage(image);
}

// Width and Height read 0 while there is no working image.
int64_t EditorState::Width() const {
  return working ? platform::ImageWidth(working) : 0;
}
int64_t EditorState::Height() const {
  return working ? platform::ImageHeight(working) : 0;
}

namespace detail {

namespace {

// True when any of the five flags is set; it decides both the File menu and the tool bar's file
// buttons with their separator.
bool HasFileMenu(int64_t f) {
  return f & (EIR_MenuNew | EIR_MenuOpen | EIR_MenuSave | EIR_MenuSaveAs | EIR_KeepDiscard);
}

void BuildMenuBar(EditorState& s) {
  using namespace platform;
  const int64_t f = s.flags;
  s.menu = CreateMenuBar(kNewNumber, s.window);
  if (HasFileMenu(f)) {
    MenuTitle("File");
    bool upper = false;
    if (f & EIR_MenuNew) MenuItem(kMenuNew, "New\tCtrl+N"), upper = true;
    if (f & EIR_MenuOpen) MenuItem(kMenuOpen, "Open ...\tCtrl+O"), upper = true;
    if (f & EIR_MenuSave) MenuItem(kMenuSave, "Save\tCtrl+S"), upper = true;
    if (f & EIR_MenuSaveAs) MenuItem(kMenuSaveAs, "Save As ..."), upper = true;
    // The separator goes in only when both groups have items: with only EIR_MenuClose set, File
    // holds Close alone and no separator.
    const bool lower = (f & EIR_KeepDiscard) || (f & EIR_MenuClose);
    if (upper && lower) MenuBar();
    // Keep and Discard take the place of Close when both flags are set.
    if (f & EIR_KeepDiscard) {
      MenuItem(kMenuKeep, "Keep modifications and close");
      MenuItem(kMenuDiscard, "Discard modifications and close");
    } else if (f & EIR_MenuClose) {
      MenuItem(kMenuClose, "Close");
    }
  }
  MenuTitle("Edit");
  MenuItem(kMenuCut, "Cut\tCtrl+X");
  MenuItem(kMenuCopy, "Copy\tCtrl+C");
  MenuItem(kMenuPaste, "Paste\tCtrl+V");
  MenuBar();
  MenuItem(kMenuDelete, "Delete\tDel");
  MenuTitle("Selection");
  MenuItem(kMenuSelectAll, "All\tCtrl+A");
  // When Escape discards, its key is not bound to None, so the label drops the Esc hint.
  MenuItem(kMenuSelectNone, (f & EIR_EscapeDiscards) ? "None" : "None\tEsc");
  MenuItem(kMenuSelectRectangle, "Rectangle");
  MenuBar();
  MenuItem(kMenuCrop, "Crop");
  if (f & EIR_AnnotationMenu) {
    MenuTitle("Annotation");
    // The kind values serve as menu ids; DispatchMenu's default branch sends them to
    // CreateAnnotation through IsAnnotationKind.
    for (int64_t kind : {kKindRectangle, kKindRoundedRectangle, kKindEllipse, kKindHighlighter,
                         kKindText, kKindNote, kKindBalloon})
      MenuItem(int(kind), KindMenuText(kind));
    // Templates needs remembered geometry; DispatchMenu checks the flag again, so a posted id does
    // nothing without it.
    if (f & EIR_RememberGeometry) {
      MenuBar();
      MenuItem(kMenuTemplates, "Templates ...\tAlt+T");
    }
  }
  MenuTitle("View");
  MenuItem(kMenuOneToOne, "1:1");
  MenuItem(kMenuFit, "fit");
  MenuBar();
  MenuItem(kMenuScaleImage, "Scale image to current zoom factor");
}

// The shortcuts of the File, Edit and Selection items, once with the menu bar and once with
// the tool bar (registering a key twice keeps one).
void AddItemShortcuts(EditorState& s, bool withToolBar) {
  using platform::AddKeyboardShortcut;
  const int64_t f = s.flags;
  if (f & EIR_MenuNew) AddKeyboardShortcut(s.window, "Ctrl+N", kMenuNew);
  if (f & EIR_MenuOpen) AddKeyboardShortcut(s.window, "Ctrl+O", kMenuOpen);
  if (f & EIR_MenuSave) AddKeyboardShortcut(s.window, "Ctrl+S", kMenuSave);
  AddKeyboardShortcut(s.window, "Ctrl+X", kMenuCut);
  AddKeyboardShortcut(s.window, "Ctrl+C", kMenuCopy);
  AddKeyboardShortcut(s.window, "Ctrl+V", kMenuPaste);
  AddKeyboardShortcut(s.window, "Delete", kMenuDelete);
  // The tool bar's call stops here, so Ctrl+A and Alt+T are bound only when there is a menu bar.
  if (withToolBar) return;
  AddKeyboardShortcut(s.window, "Ctrl+A", kMenuSelectAll);
  if ((f & EIR_AnnotationMenu) && (f & EIR_RememberGeometry))
    AddKeyboardShortcut(s.window, "Alt+T", kMenuTemplates);
}

void BuildToolBar(EditorState& s) {
  using namespace platform;
  const int64_t f = s.flags;
  s.toolBar = CreateToolBar(kNewNumber, s.window);
  if (HasFileMenu(f)) {
    if (f & EIR_MenuNew) ToolBarStandardButton(kMenuNew, kToolNew);
    if (f & EIR_MenuOpen) ToolBarStandardButton(kMenuOpen, kToolOpen);
    if (f & EIR_MenuSave) ToolBarStandardButton(kMenuSave, kToolSave);
    ToolBarSeparator();
  }
  ToolBarStandardButton(kMenuCut, kToolCut);
  ToolBarStandardButton(kMenuCopy, kToolCopy);
  ToolBarStandardButton(kMenuPaste, kToolPaste);
  ToolBarSeparator();
  ToolBarStandardButton(kMenuDelete, kToolDelete);
}

// The room between the bars always keeps the scroll area at least 1 pixel high. In fit mode the
// refit is posted rather than called, so it runs on a later turn against the scroll area's new
// size.
void LayOut(EditorState& s) {
  platform::BarRoom room = platform::PlaceWindowBars(s.window);
  platform::ResizeGadget(s.scroll, 0, room.top, platform::WindowWidth(s.window),
                         std::max(room.height, 1));
  if (s.zoomMode == kZoomFit) QueueMenu(s, kMenuFit);
}

// The picture to edit: a 0-byte file is a blank picture; one that cannot be read is too,
// with a message. False for a picture too large to edit.
bool LoadWorkingImage(EditorState& s) {
  using namespace platform;
  // Cases: no file gives a message and a blank picture; a 0-byte file gives a blank picture
  // silently; an unreadable file gives a message and a blank; a picture too large gives a message
  // and false.
  struct stat info {};
  const bool exists = ::stat(s.path.c_str(), &info) == 0;
  bool tooLarge = false;
  if (exists && info.st_size > 0) s.working = LoadPictureFile(s.path, tooLarge);
  if (tooLarge) {
    MessageRequester(s.title, TooLargeMessage(s.path));
    return false;
  }
  if (!s.working) {
    if (!exists || info.st_size > 0)
      MessageRequester(
          s.title, "Couldn't open the picture '" + s.path + "'; a blank picture is shown instead.");
    // The blank picture is 640 x 480 and fully transparent; false still comes back if even it
    // cannot be created.
    s.working = CreateImage(kNewNumber, 640, 480, Rgba(0, 0, 0, 0));
  }
  return s.working != 0;
}

void OpenEditorWindow(EditorState& s) {
  using namespace platform;
  // A parent number of a window that is already closed counts as no parent.
  const bool parented = s.parent != kNoParent && IsWindow(s.parent);
  uint32_t windowFlags = kWindowTitleBar | kWindowCloseBox | kWindowSizable | kWindowMaximizeBox;
  if (s.flags & EIR_Centered) windowFlags |= kWindowScreenCentered;
  gui::RequesterGeometry g;
  // Without a stored geometry or a parent the window opens 400 x 300, centred on the screen.
  int x = 0, y = 0, w = 400, h = 300;
  if ((s.flags & EIR_RememberGeometry) && gui::RequesterGeometry_Load(kGeometryFile, s.id, g)) {
    x = g.x, y = g.y, w = g.width, h = g.height;
  } else if (parented) {
    // Centres the 400 x 300 window on the parent: a parent at x 100 with an inner width of 800
    // gives 100 + 400 - 200 = 300.
    x = WindowX(s.parent) + WindowWidth(s.parent) / 2 - 200;
    y = WindowY(s.parent) + WindowHeight(s.parent) / 2 - 150;
  } else {
    windowFlags |= kWindowScreenCentered;
  }
  s.window =
      OpenWindow(kNewNumber, x, y, w, h, s.title, windowFlags, parented ? s.parent : kNoParent);
  WindowMinimumSize(s.window, 250, 250);
  // Both calls may bind the same keys; the tool bar's second binding keeps one.
  if (s.flags & EIR_MenuBar) BuildMenuBar(s), AddItemShortcuts(s, false);
  if (s.flags & EIR_ToolBar) BuildToolBar(s), AddItemShortcuts(s, true);
  if (s.flags & EIR_StatusBar) {
    s.statusBar = CreateStatusBar(kNewNumber, s.window);
    // One 100-pixel field, field 0, where ShowZoom writes.
    AddStatusBarField(s.statusBar, 100);
  }
  UseGadgetList(s.window);
  BarRoom room = PlaceWindowBars(s.window);
  const int W = int(s.Width()), H = int(s.Height());
  // Borderless: the fit sizes the picture to the area's outer size, and a frame would take
  // pixels from it and bring up scroll bars over the picture's last rows.
  s.scroll = ScrollAreaGadget(kNewNumber, 0, room.top, WindowWidth(s.window),
                              std::max(room.height, 1), W, H, kScrollAreaBorderless);
  // The canvas starts at the picture's size at 1:1; the real zoom comes from the menu event queued
  // once the window is open.
  s.canvas = CanvasGadget(kNewNumber, 0, 0, W, H, kCanvasKeyboard);
  CloseGadgetList();
  SetGadgetCursor(s.canvas, kCursorCross);
  if (StartDrawing(CanvasOutput(s.canvas))) {
    DrawImage(s.working, 0, 0);
    StopDrawing();
  }
  SetActiveWindow(s.window);
  if (s.flags & EIR_StayOnTop) StickyWindow(s.window, true);
  if ((s.flags & EIR_DisableParent) && parented) DisableWindow(s.parent, true);
  // kMenuEscapeNone reaches the same SelectNone as the menu item, but it is a separate id, so the
  // label can leave the key out.
  AddKeyboardShortcut(s.window, "Escape",
                      (s.flags & EIR_EscapeDiscards) ? kMenuDiscard : kMenuEscapeNone);
  if (s.flags & EIR_CtrlEnterKeeps) {
    AddKeyboardShortcut(s.window, "Ctrl+Return", kMenuKeep);
    AddKeyboardShortcut(s.window, "Ctrl+Enter", kMenuKeep);
  }
  SetActiveGadget(s.canvas);
}

// Whether the picture with everything on it differs from the one opened or last saved.
bool HasUnsavedChanges(EditorState& s) {
  using namespace platform;
  const int picture = FlattenPicture(s);
  // A picture that cannot be flattened counts as changed, so closing still asks.
  if (!picture) return true;
  const int saved = s.savedPicture, w = ImageWidth(picture), h = ImageHeight(picture);
  // With no saved snapshot (no EIR_MenuSave) or a different size, the pictures count as different
  // without comparing pixels; otherwise the loops stop at the first pixel that differs.
  bool same = saved && IsImage(saved) && ImageWidth(saved) == w && ImageHeight(saved) == h;
  for (int y = 0; same && y < h; ++y) {
    for (int x = 0; same && x < w; ++x) same = ImagePixel(picture, x, y) == ImagePixel(saved, x, y);
  }
  FreeImage(picture);
  return !same;
}

// The close box of an editor that can save asks before it drops what was not saved; false
// when the analyst stays.
bool MayClose(EditorState& s) {
  using namespace platform;
  // Without a Save item the close box never asks. Yes closes only when the save wrote the file;
  // Cancel and any other answer keep the editor open.
  if (!(s.flags & EIR_MenuSave) || !HasUnsavedChanges(s)) return true;
  switch (MessageRequester(s.title,
                           "The picture has changes that are not saved.\nDo you want to save "
                           "them before closing?",
                           kMessageYesNoCancel)) {
    case kResultYes:
      return SaveBitmap(s);
    case kResultNo:
      return true;
    default:
      return false;
  }
}

void EndEditor(EditorState& s) {
  using namespace platform;
  TOLVEK_TRACE("_EditImageRequester_End");
  // Saved before CloseWindow, while the window's geometry can still be read.
  if (s.flags & EIR_RememberGeometry) gui::RequesterGeometry_Save(kGeometryFile, s.id, s.window);
  CloseToolWindows();
  s.current = nullptr;
  if (s.contextMenu && IsMenu(s.contextMenu)) FreeMenu(s.contextMenu);
  CloseWindow(s.window);
  if ((s.flags & EIR_DisableParent) && s.parent != kNoParent && IsWindow(s.parent))
    DisableWindow(s.parent, false);
  // Keep writes the flattened picture back to the original path as BMP, whatever the file held
  // before. A failed write turns keep off, so the caller gets 0.
  if (s.keep) {
    int picture = FlattenPicture(s);
    const bool written = picture && WritePictureFile(picture, s.path, kImageBmp);
    if (picture) FreeImage(picture);
    if (!written) {
      MessageRequester(s.title, "Couldn't write the picture to '" + s.path + "'!");
      s.keep = false;
    }
  }
  s.items.clear();
  s.selection = nullptr;
  // Each image is freed once and zeroed, so state left behind holds no stale numbers.
  for (int* image : {&s.working, &s.zoomed, &s.savedPicture}) {
    if (*image && IsImage(*image)) FreeImage(*image);
    *image = 0;
  }
}

}  // namespace

// The event travels through the queue and reaches DispatchMenu on a later turn of the loop, not
// inside this call.
void QueueMenu(EditorState& s, int id) {
  platform::PostEvent(platform::kEventMenu, s.window, 0, 0, id);
}

void ShowZoom(EditorState& s) {
  if (!s.statusBar) return;
  // Truncated, not rounded: zoom 0.4167 shows "Zoom: 41%".
  platform::StatusBarText(s.statusBar, 0,
                          "Zoom: " + std::to_string(int64_t(std::trunc(s.zoom * 100))) + "%");
}

void ResizeCanvas(EditorState& s, int w, int h) {
  // Sizes are clamped to at least 1; drawnValid is cleared so the next repaint draws the picture
  // again at the new size.
  w = std::max(w, 1), h = std::max(h, 1);
  platform::ResizeGadget(s.canvas, 0, 0, w, h);
  platform::SetScrollAreaInnerSize(s.scroll, w, h);
  s.drawnValid = false;
}

// Item and region coordinates are kept in view pixels, so each one is divided by the old zoom and
// multiplied by the new one: x 50 at zoom 0.5 becomes 100 at 1.0. s.zoom is assigned only after
// every rescale has used the old value. Non-positive, NaN and infinite zooms change nothing.
void SetZoom(EditorState& s, double zoom) {
  if (!(zoom > 0) || !std::isfinite(zoom)) return;
  auto rescale = [&](CanvasItem& item) {
    item.x = item.x / s.zoom * zoom;
    item.y = item.y / s.zoom * zoom;
    item.width = item.width / s.zoom * zoom;
    item.height = item.height / s.zoom * zoom;
  };
  if (s.RegionSelected()) rescale(s.region);
  for (auto& item : s.items) rescale(*item);
  s.zoom = zoom;
}

void ZoomOneToOne(EditorState& s) {
  s.zoomMode = kZoomOneToOne;
  SetZoom(s, 1.0);
  ResizeCanvas(s, int(RoundEven(s.Width() * s.zoom)), int(RoundEven(s.Height() * s.zoom)));
  ShowZoom(s);
  s.redraw = true;
}

void ZoomFit(EditorState& s) {
  s.zoomMode = kZoomFit;
  const double W = double(s.Width()), H = double(s.Height());
  const double sw = platform::GadgetWidth(s.scroll), sh = platform::GadgetHeight(s.scroll);
  double zoom = 1.0;
  // Fit only shrinks: a 1600 x 1200 picture in an 800 x 500 area gets min(0.5, 0.4167, 1) =
  // 0.4167, and a picture that already fits stays at 1:1.
  if (sw < W || sh < H) zoom = std::min({sw / W, sh / H, 1.0});
  // A scroll area squeezed to nothing still shows the picture at some size.
  zoom = std::max(zoom, 1.0 / std::max(W, H));
  SetZoom(s, zoom);
  ResizeCanvas(s, int(RoundEven(W * s.zoom)), int(RoundEven(H * s.zoom)));
  ShowZoom(s);
  s.redraw = true;
}

void DispatchMenu(EditorState& s, int id) {
  TOLVEK_TRACE("_EditImageRequester_Menu");
  switch (id) {
    // Keep and Discard only set flags; the loop sees them at the end of its turn and EndEditor
    // does the work.
    case kMenuDiscard:
      s.discard = true;
      break;
    case kMenuKeep:
      s.keep = true;
      break;
    case kMenuSelectAll:
      SelectAll(s);
      break;
    case kMenuSelectNone:
    case kMenuEscapeNone:
      SelectNone(s);
      break;
    case kMenuSelectRectangle:
      SelectRectangle(s);
      break;
    case kMenuCrop:
      Crop(s);
      break;
    case kMenuSave:
      // The result is not used here; a failed save leaves the editor open.
      SaveBitmap(s);
      break;
    case kMenuCut:
      Cut(s);
      break;
    case kMenuCopy:
      Copy(s);
      break;
    case kMenuPaste:
      Paste(s);
      break;
    case kMenuOneToOne:
      ZoomOneToOne(s);
      break;
    case kMenuFit:
      ZoomFit(s);
      break;
    case kMenuDelete:
      Delete(s);
      break;
    case kMenuScaleImage:
      ScaleImageToZoom(s);
      break;
    case kMenuTemplates:
      if (s.flags & EIR_RememberGeometry) ShowTemplates(s);
      break;
    default:
      if (IsAnnotationKind(id)) {
        CreateAnnotation(s, id);
      } else if (id >= 100 && id <= 122) {
        HandleObjectMenu(s, id);
      }
      break;
  }
}

int EditImageRequester(const std::string& title, const std::string& path, int parentWindow,
                       int64_t flags, const std::string& id) {
  TOLVEK_TRACE("_EditImageRequester");
  using namespace platform;
  // Returns 0 without opening anything while another editor runs.
  if (g_running) return 0;  // one editor at a time: the tool windows share its state
  EditorState s;
  s.title = title, s.path = path, s.parent = parentWindow, s.flags = flags, s.id = id;
  s.annotations = UserAnnotationFile(id);
  if (!LoadWorkingImage(s)) return 0;
  g_running = &s;
  // The snapshot that HasUnsavedChanges compares against is taken before any change is possible,
  // and only when there is a Save item.
  if (flags & EIR_MenuSave) s.savedPicture = FlattenPicture(s);
  OpenEditorWindow(s);
  QueueMenu(s, (flags & EIR_StartFit) ? kMenuFit : kMenuOneToOne);

  // The first turn lays out without waiting; the queued zoom event arrives on the next turn, after
  // the scroll area has its size.
  bool first = true;
  while (!s.discard && !s.keep) {
    s.redraw = false;
    if (first) {
      first = false;
      LayOut(s);
    } else {
      WaitWindowEvent();
      const int window = EventWindow();
      // Events for windows that are neither the editor nor its tool windows are dropped.
      if (window == s.window) {
        switch (EventKind()) {
          case kEventSizeWindow:
            LayOut(s);
            break;
          case kEventCloseWindow:
            s.discard = MayClose(s);
            break;
          case kEventMenu:
            DispatchMenu(s, EventMenu());
            break;
          case kEventGadget:
            if (EventGadget() == s.canvas) HandleCanvasEvent(s);
            break;
          default:
            break;
        }
      } else if (IsToolWindow(window)) {
        if (ManageToolWindowEvent(s)) s.redraw = true;
      }
    }
    // Repaints at most once per turn, and not when the editor is about to end.
    if (s.redraw && !s.discard && !s.keep) Repaint(s);
    // The program is to end: the editor and its tool windows close as the close box does.
    if (IsEndRequested()) s.discard = true;
  }
  EndEditor(s);
  g_running = nullptr;
  // Read after EndEditor, which turns keep off when the picture could not be written.
  return s.keep ? 1 : 0;
}

}  // namespace detail
}  // namespace imageeditor
