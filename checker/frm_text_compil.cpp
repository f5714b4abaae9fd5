#include "checker/frm_text_compil.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include "platform/message_box.h"

namespace {

// The window's geometry in twips; the controls are placed within the client area.
struct TwipsRect {
  int left;
  int top;
  int width;
  int height;
};

constexpr TwipsRect kClientArea = {2880, 2640, 7365, 4005};  // on the screen
constexpr TwipsRect kStatusRect = {30, 45, 7260, 3390};
constexpr TwipsRect kCommand1Rect = {2820, 3555, 1440, 405};

constexpr int kTwipsPerPixel = 15;  // at 96 dots per inch; Qt scales pixels on denser screens

QRect TwipsToPixels(const TwipsRect& twips) {
  const auto pixels = [](int value) { return (value + kTwipsPerPixel / 2) / kTwipsPerPixel; };
  return QRect(pixels(twips.left), pixels(twips.top), pixels(twips.width), pixels(twips.height));
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// No window flag keeps a window off the taskbar: the state goes onto the native window while it is
// still unmapped, where the window manager reads it when the window is shown.
void KeepOffTaskbar(QWidget& window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t skipTaskbar = InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) return;
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window.winId()), state,
                      XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
  xcb_flush(connection);
}

}  // namespace

FrmTextCompil::FrmTextCompil(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Status(new QPlainTextEdit(this)),
      Command1(new QPushButton(QStringLiteral("E X I T"), this)) {
  setWindowTitle(QString::fromUtf8(MainMod::kCheckerTitle.data(),
                                   static_cast<qsizetype>(MainMod::kCheckerTitle.size())));
  const QRect client = TwipsToPixels(kClientArea);
  setFixedSize(client.size());
  setGeometry(client);  // places the client area itself, not the frame

  Status->setGeometry(TwipsToPixels(kStatusRect));
  Status->setLineWrapMode(QPlainTextEdit::NoWrap);
  Status->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Status->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Status->setTabChangesFocus(true);  // Tab moves on to the button, as in a dialog
  Status->setFocus();

  Command1->setGeometry(TwipsToPixels(kCommand1Rect));
  // Neither default nor cancel button: Enter stays in the text box, Escape does nothing.
  Command1->setAutoDefault(false);
  Command1->setDefault(false);
  setTabOrder(Status, Command1);
  connect(Command1, &QPushButton::clicked, this, &QWidget::close);
}

void FrmTextCompil::ReplaceLog(std::string log) {
  QString text = QString::fromUtf8(log.data(), static_cast<qsizetype>(log.size()));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));  // a paragraph break in the text box
  Status->setPlainText(text);
  Status->moveCursor(QTextCursor::Start);
}

bool FrmTextCompil::Show() {
  winId();  // the native window, still unmapped
  KeepOffTaskbar(*this);
  show();
  return true;
}

void FrmTextCompil::ShowFailure(std::string_view text) {
  platform::ShowErrorBox(MainMod::kCheckerTitle, text);
}
