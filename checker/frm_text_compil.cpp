#include "checker/frm_text_compil.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include "checker/report_window.h"
#include "checker/window_layout.h"

namespace {

using MainMod::TwipsRect;

// 15: Qt's pixels stand for 1/96 inch, and Qt scales them on denser screens.
constexpr int kTwipsPerPixel = MainMod::kTwipsPerInch / 96;

QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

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
      Command1(new QPushButton(ToQString(MainMod::kCommand1Caption), this)) {
  setWindowTitle(ToQString(MainMod::kCheckerTitle));
  const QRect client = TwipsToPixels(MainMod::kClientArea);
  setFixedSize(client.size());
  setGeometry(client);  // places the client area itself, not the frame

  Status->setGeometry(TwipsToPixels(MainMod::kStatusRect));
  Status->setLineWrapMode(QPlainTextEdit::NoWrap);
  Status->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Status->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Status->setTabChangesFocus(true);  // Tab moves on to the button, as in a dialog
  Status->setFocus();

  Command1->setGeometry(TwipsToPixels(MainMod::kCommand1Rect));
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
