// Message boxes, file and colour dialogs, the clipboard, monitors and the pointer.
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QCursor>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

#include "layer_state.h"
#include "tolvek/callstack.h"

namespace platform {
using namespace detail;

namespace {

// "Text (*.txt)|*.txt|All|*.*" -> Qt's "Text (*.txt)" and "All (*.*)", one per pair.
QStringList QtFilters(const std::string& pattern) {
  // The pattern is split on every '|', so labels sit at even indices and their globs at the odd
  // index after them. A trailing label with no globs is dropped by the i + 1 bound. Example: "Text
  // (*.txt)|*.txt|All|*.*" splits into four parts and gives two filters.
  QStringList parts = Q(pattern).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString globs = parts[i + 1];
    // Globs separated by ';' become space-separated, the form Qt reads inside the parentheses:
    // "*.png;*.jpg" turns into "*.png *.jpg".
    globs.replace(';', ' ');
    // A label that already holds a '(' is kept unchanged, as if it lists its own globs. Any other
    // label gets the globs appended, so "All" with "*.*" becomes "All (*.*)".
    filters << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + globs + ")");
  }
  return filters;
}

// A message box or dialog over the window the analyst is in; when it closes, the keyboard
// goes back to that window (a window manager may hand it to another window of the program,
// one that takes it where a tool window would not).
class OverFront {
 public:
  // The owner is taken at construction, before the dialog opens and can become the active window
  // itself. The QPointer turns null if that window is deleted while the dialog runs, and the
  // destructor then does nothing.
  OverFront() : m_owner(FrontWindow()) {}
  ~OverFront() {
    // A window hidden meanwhile is skipped, because BringToFront would show it again.
    if (m_owner && m_owner->isVisible()) BringToFront(m_owner);
  }
  OverFront(const OverFront&) = delete;
  OverFront& operator=(const OverFront&) = delete;
  QWidget* Owner() const { return m_owner; }

 private:
  QPointer<QWidget> m_owner;
};

// The answer of a message box that the user closed without choosing.
int CancelAnswer(int flags) {
  // Yes/No/Cancel gives kResultCancel, Yes/No gives kResultNo, and any other flags give kResultOk.
  return flags == kMessageYesNoCancel ? kResultCancel
         : flags == kMessageYesNo     ? kResultNo
                                      : kResultOk;
}

std::string FileDialog(bool save, const std::string& title, const std::string& preset,
                       const std::string& pattern, int position) {
  auto& s = Layer();
  QStringList filters = QtFilters(pattern);
  // A negative position, or one past the filter count, falls back to the first filter. With no
  // filters at all it is also 0.
  int preselected = position >= 0 && position < filters.size() ? position : 0;
  // This is set before every early return, so SelectedFilePattern reports the preselected index
  // even when an end request or the unscripted handler skips the dialog.
  s.selectedPattern = preselected;
  if (s.endRequested) return "";
  // Scripted answers are used first in, first out, one per dialog. The dialog's title and preset
  // are recorded in shown, as a message's title and text are.
  if (!s.fileAnswers.empty()) {
    LayerState::FileAnswer answer = s.fileAnswers.front();
    s.fileAnswers.pop_front();
    s.shown.push_back({title, preset});
    // A scripted pattern is stored as given, without a check against the filter count.
    if (answer.pattern >= 0) s.selectedPattern = answer.pattern;
    return answer.path;
  }
  // With no scripted answer left and a handler installed, the handler is told of the dialog
  // instead of a real one opening, and the path is empty.
  if (s.unscripted) {
    s.unscripted(title, preset);
    return "";
  }
  // value() gives an empty string for an empty list, so the dialog starts with no filter selected.
  QString selected = filters.value(preselected);
  QString joined = filters.join(";;");
  QString shownTitle = TitleAsIs(Q(title));
  OverFront over;
  // The static dialogs run their own event loop, so endRequested can change before they return.
  // over lives across the call, so its destructor gives the keyboard back afterwards.
  QString path =
      save ? QFileDialog::getSaveFileName(over.Owner(), shownTitle, Q(preset), joined, &selected)
           : QFileDialog::getOpenFileName(over.Owner(), shownTitle, Q(preset), joined, &selected);
  // Rejected by an end request: nothing was chosen, whatever the dialog held.
  if (s.endRequested) return "";
  // Only a chosen path updates the pattern; a cancelled dialog leaves the preselected index. The
  // contains check keeps indexOf from storing -1.
  if (!path.isEmpty() && filters.contains(selected))
    s.selectedPattern = int(filters.indexOf(selected));
  return U(path);
}

}  // namespace

int MessageRequester(const std::string& title, const std::string& text, int flags) {
  TOLVEK_TRACE("MessageRequester");
  auto& s = Layer();
  // An end request answers at once and records nothing. From here on, the message is recorded in
  // shown before any answer, whether scripted or real.
  if (s.endRequested) return CancelAnswer(flags);
  s.shown.push_back({title, text});
  if (!s.messageAnswers.empty()) {
    // The scripted value is returned as queued, whatever the box's flags.
    int answer = s.messageAnswers.front();
    s.messageAnswers.pop_front();
    return answer;
  }
  if (s.unscripted) {
    s.unscripted(title, text);
    return CancelAnswer(flags);
  }
  OverFront over;
  QMessageBox box(over.Owner());
  box.setWindowTitle(TitleAsIs(Q(title)));
  // setTextFormat covers the main text; the loop also makes every other label inside the box
  // plain.
  box.setTextFormat(Qt::PlainText);
  box.setText(Q(text));
  for (QLabel* label : box.findChildren<QLabel*>()) ShowPlainText(label);
  if (flags == kMessageYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  } else if (flags == kMessageYesNoCancel) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  // exec blocks in a nested event loop, so the end request is checked again after it returns.
  const int clicked = box.exec();
  if (s.endRequested) return CancelAnswer(flags);
  switch (clicked) {
    case QMessageBox::Yes:
      return kResultYes;
    case QMessageBox::No:
      return kResultNo;
    case QMessageBox::Cancel:
      return kResultCancel;
    default:
      return flags == kMessageYesNoCancel ? kResultCancel : kResultOk;
  }
}

std::string OpenFileRequester(const std::string& title, const std::string& preset,
                              const std::string& pattern, int patternPosition) {
  TOLVEK_TRACE("OpenFileRequester");
  return FileDialog(false, title, preset, pattern, patternPosition);
}

std::string SaveFileRequester(const std::string& title, const std::string& preset,
                              const std::string& pattern, int patternPosition) {
  TOLVEK_TRACE("SaveFileRequester");
  return FileDialog(true, title, preset, pattern, patternPosition);
}

int64_t ColorRequester(uint32_t colour) {
  TOLVEK_TRACE("ColorRequester");
  auto& s = Layer();
  // -1 means no colour throughout: an end request, the unscripted handler, a cancelled dialog, or
  // an end request while the dialog was open. Scripted values are returned as given, so a queued
  // -1 acts as a cancel.
  if (s.endRequested) return -1;
  if (!s.colourAnswers.empty()) {
    int64_t answer = s.colourAnswers.front();
    s.colourAnswers.pop_front();
    return answer;
  }
  // Colour requests are not added to shown. The handler receives "colour" as the title.
  if (s.unscripted) {
    s.unscripted("colour", "");
    return -1;
  }
  OverFront over;
  QColor chosen = QColorDialog::getColor(ToQColor(colour), over.Owner());
  // The int64_t result holds the full 32-bit colour and still leaves -1 free to mean none.
  return chosen.isValid() && !s.endRequested ? int64_t(FromQColor(chosen)) : -1;
}

void SetClipboardText(const std::string& text) {
  TOLVEK_TRACE("SetClipboardText");
  QGuiApplication::clipboard()->setText(Q(text));
}

std::string GetClipboardText() {
  return U(QGuiApplication::clipboard()->text());
}

void SetClipboardImage(int image) {
  // Only an image that ImageData finds is copied; otherwise the clipboard stays as it was.
  if (QImage* data = ImageData(image)) QGuiApplication::clipboard()->setImage(*data);
}

int GetClipboardImage(int image) {
  QImage data = QGuiApplication::clipboard()->image();
  // A clipboard without an image gives a null QImage and the result 0, and no number is used up.
  if (data.isNull()) return 0;
  // kNewNumber takes a fresh number. A given number replaces any image already filed under it.
  if (image == kNewNumber) image = NewNumber();
  // The image is converted to ARGB32, so stored images have one pixel format whatever the
  // clipboard held.
  Layer().images[image] = std::make_shared<QImage>(data.convertToFormat(QImage::Format_ARGB32));
  return image;
}

std::vector<Monitor> Monitors() {
  std::vector<Monitor> monitors;
  // The primary screen comes first and the others follow in Qt's order, so index 0 is the primary
  // whenever there is one.
  QScreen* primary = QGuiApplication::primaryScreen();
  auto add = [&](QScreen* screen) {
    QRect g = screen->geometry();
    monitors.push_back({g.x(), g.y(), g.width(), g.height()});
  };
  if (primary) add(primary);
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != primary) add(screen);
  return monitors;
}

int DesktopMouseX() {
  // Each call reads the pointer afresh, so X and Y come from two reads and can disagree if the
  // pointer moves between them.
  return QCursor::pos().x();
}
int DesktopMouseY() {
  return QCursor::pos().y();
}

int CaptureScreen(int image, int x, int y, int w, int h) {
  TOLVEK_TRACE("CaptureScreen");
  // The screen under the region's top-left corner is used. A corner outside every screen falls
  // back to the primary screen.
  QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen || w <= 0 || h <= 0) return 0;
  QPoint origin = screen->geometry().topLeft();
  // grabWindow takes coordinates relative to the screen, so the desktop point is shifted by the
  // screen's origin. Example: a screen at (1920, 0) and x = 2000 grab from 80 inside it. The grab
  // comes from this one screen only.
  QImage data = screen->grabWindow(0, x - origin.x(), y - origin.y(), w, h).toImage();
  if (data.isNull()) return 0;
  if (image == kNewNumber) image = NewNumber();
  Layer().images[image] = std::make_shared<QImage>(data.convertToFormat(QImage::Format_ARGB32));
  return image;
}

void ScriptMessageAnswer(int result) {
  // Answers are queued in order, and each message box takes one.
  Layer().messageAnswers.push_back(result);
}
void ScriptFileAnswer(const std::string& path, int pattern) {
  // A pattern of -1 leaves the dialog's preselected filter as the reported one.
  Layer().fileAnswers.push_back({path, pattern});
}

int SelectedFilePattern() {
  return Layer().selectedPattern;
}
void ScriptColourAnswer(int64_t colour) {
  Layer().colourAnswers.push_back(colour);
}
std::vector<ShownMessage> ShownMessages() {
  // The vector is returned by value, so later dialogs do not change a list already taken.
  return Layer().shown;
}

void SetUnscriptedDialogHandler(
    std::function<void(const std::string& title, const std::string& text)> handler) {
  // Passing an empty handler lets real dialogs open again.
  Layer().unscripted = std::move(handler);
}

void ClearScriptedAnswers() {
  // The unscripted handler is kept. Only the queued answers, the record of shown dialogs and the
  // selected pattern are reset.
  auto& s = Layer();
  s.messageAnswers.clear();
  s.fileAnswers.clear();
  s.selectedPattern = 0;
  s.colourAnswers.clear();
  s.shown.clear();
}

}  // namespace platform
