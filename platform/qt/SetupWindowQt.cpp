// The setup dialog on Qt Widgets: fixed geometry, no layouts, so that the
// dialog looks the same whatever the captions' language.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <array>
#include <cstdlib>

#include "platform/SetupWindow.h"

namespace platform {
namespace {

using C = SetupControl;
// widgets_ and handlers_ are indexed by the control's own value, so kCount has to stay greater
// than every enumerator in use.
constexpr size_t kControls = static_cast<size_t>(C::kCount);

// Makes the QApplication that Qt needs before the first widget. When an application exists
// already, it is used as it is. The one made here is never deleted, so it outlives the windows.
void StartToolkit() {
  if (QApplication::instance()) return;
  // The dialog's program keeps the default SIGINT and SIGTERM: the video layer
  // (started by the display probe) would turn them into quit events that no
  // one here reads.
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
  // The toolkit keeps pointers to argc and argv for the life of the application.
  static int argc = 1;
  // argv holds pointers to writable characters, so the name is an array and not a string literal.
  static char name[] = "setup";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  QApplication::setApplicationName("Setup");
  (void)app;
}

// Both directions use UTF-8. The length is passed along, so a zero byte inside the string does not
// end it.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// The widgets hang below form_ in Qt's ownership tree, and widgets_ maps a control to its widget.
// The accessors for captions, check marks and lists find the widget's kind by qobject_cast, so a
// call that does not suit the kind does nothing or gives an empty answer. A page's caption and
// visibility belong to its tab and are reached through PageIndex. User actions travel the other
// way, from a Qt signal through Fire or the menu lambda to the stored handler.
class QtSetupWindow final : public SetupWindow {
 public:
  QtSetupWindow() {
    form_ = new QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                     Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The form has to survive its own closing: captions and check marks can still be read after
    // Run, and the destructor deletes it.
    form_->setAttribute(Qt::WA_DeleteOnClose, false);
    form_->setFixedSize(462, 393);
    QFont font("Tahoma");
    // Sized in pixels to match the fixed geometry. FitLabel counts down from pixelSize(), which is
    // -1 for a font sized in points.
    font.setPixelSize(13);
    form_->setFont(font);
    form_->setWindowTitle("Veloran Setup");
    BuildBottomRow();
    BuildPages();
    menu_ = new QMenu(form_);
    // The cast holds because BuildBottomRow has already put a QPushButton in this slot. The menu
    // stays empty until SetMenu.
    static_cast<QPushButton*>(At(C::LanguageButton))->setMenu(menu_);
  }
  // Deleting the form deletes its children, the menu among them, and cuts the connections that
  // have form_ as their context, so no lambda runs with a dead this.
  ~QtSetupWindow() override { delete form_; }

  // Form is tested first because it has no entry in widgets_. Push buttons and check boxes share
  // the QAbstractButton branch. A control without a caption, such as a drop-down list, is left
  // alone.
  void SetText(C c, const std::string& text) override {
    QString t = Q(text);
    if (c == C::Form) {
      form_->setWindowTitle(t);
      QApplication::setApplicationName(t);
    } else if (int page = PageIndex(c); page >= 0) {
      pages_->setTabText(page, t);
    } else if (auto* g = qobject_cast<QGroupBox*>(At(c))) {
      g->setTitle(t);
    } else if (auto* b = qobject_cast<QAbstractButton*>(At(c))) {
      b->setText(t);
    } else if (auto* l = qobject_cast<QLabel*>(At(c))) {
      l->setText(t);
      FitLabel(l);
    }
  }
  std::string Text(C c) const override {
    if (c == C::Form) return S(form_->windowTitle());
    if (int page = PageIndex(c); page >= 0) return S(pages_->tabText(page));
    if (auto* g = qobject_cast<QGroupBox*>(At(c))) return S(g->title());
    if (auto* b = qobject_cast<QAbstractButton*>(At(c))) return S(b->text());
    if (auto* l = qobject_cast<QLabel*>(At(c))) return S(l->text());
    return {};
  }
  // Check listens to clicked, which setChecked does not emit, so setting a box from code runs no
  // handler.
  void SetChecked(C c, bool checked) override {
    if (auto* b = qobject_cast<QAbstractButton*>(At(c))) b->setChecked(checked);
  }
  bool Checked(C c) const override {
    auto* b = qobject_cast<QAbstractButton*>(At(c));
    return b && b->isChecked();
  }
  // The control must have a widget: Form has none in widgets_ and cannot be passed here.
  void SetEnabled(C c, bool enabled) override { At(c)->setEnabled(enabled); }
  bool Enabled(C c) const override { return At(c)->isEnabled(); }
  void SetShown(C c, bool shown) override {
    // The tab widget itself shows and hides the page widgets as the user changes tabs, so a page
    // is switched by its tab and not by its own visibility.
    if (int page = PageIndex(c); page >= 0) pages_->setTabVisible(page, shown);
    else At(c)->setVisible(shown);
  }
  bool Shown(C c) const override {
    if (int page = PageIndex(c); page >= 0) return pages_->isTabVisible(page);
    // isVisible would be false before Run and for controls on a page that is not in front.
    // isHidden does not depend on the parents being shown.
    return !At(c)->isHidden();
  }
  // A page's name must be no wider than its tab, and the tab must end inside the tab widget. A
  // label's text must be no wider than the label. Other controls are tested for lying inside the
  // form, not for the width of their text.
  bool CaptionFits(C c) const override {
    QWidget* w = c == C::Form ? form_ : At(c);
    if (int page = PageIndex(c); page >= 0) {
      // A tab bar not shown yet keeps the tab sizes it first measured; a
      // change of font has it measure the names it holds, as showing does.
      QEvent measure(QEvent::FontChange);
      QApplication::sendEvent(pages_->tabBar(), &measure);
      const QRect tab = pages_->tabBar()->tabRect(page);
      return pages_->tabBar()->fontMetrics().horizontalAdvance(pages_->tabText(page)) <= tab.width() &&
             tab.right() < pages_->width();
    }
    // A control's position counts from its parent, so it is mapped to the form before the test.
    // The Launch button, for example, covers x 128 to 288 and y 368 to 389 of a form of 462 by
    // 393.
    const QRect inForm(w->mapTo(form_, QPoint(0, 0)), w->size());
    if (c != C::Form && !form_->rect().contains(inForm)) return false;
    if (auto* l = qobject_cast<QLabel*>(w)) return l->fontMetrics().horizontalAdvance(l->text()) <= l->width();
    return true;
  }

  void SetItems(C c, const std::vector<std::string>& items) override {
    QStringList list;
    for (const auto& s : items) list << Q(s);
    if (auto* box = qobject_cast<QComboBox*>(At(c))) {
      box->clear();
      box->addItems(list);
      // Adding items to an empty box makes the first one current. This takes that back, so
      // SetCurrent has to come after SetItems.
      box->setCurrentIndex(-1);
    } else if (auto* lb = qobject_cast<QListWidget*>(At(c))) {
      lb->clear();
      lb->addItems(list);
    }
  }
  std::vector<std::string> Items(C c) const override {
    std::vector<std::string> out;
    if (auto* box = qobject_cast<QComboBox*>(At(c)))
      for (int i = 0; i < box->count(); ++i) out.push_back(S(box->itemText(i)));
    if (auto* lb = qobject_cast<QListWidget*>(At(c)))
      for (int i = 0; i < lb->count(); ++i) out.push_back(S(lb->item(i)->text()));
    return out;
  }
  // MainPage stands for the whole row of tabs here. In a drop-down list an index past the end
  // clears the choice: with three items 2 is taken, while 3 becomes -1. No handler runs, unlike in
  // Choose.
  void SetCurrent(C c, int index) override {
    if (c == C::MainPage) pages_->setCurrentIndex(index);
    else if (auto* box = qobject_cast<QComboBox*>(At(c))) box->setCurrentIndex(index < box->count() ? index : -1);
  }
  // -1 means a drop-down list without a choice as well as a control that has no current item.
  int Current(C c) const override {
    if (c == C::MainPage) return pages_->currentIndex();
    if (auto* box = qobject_cast<QComboBox*>(At(c))) return box->currentIndex();
    return -1;
  }
  std::vector<int> SelectedRows(C c) const override {
    std::vector<int> rows;
    if (auto* lb = qobject_cast<QListWidget*>(At(c)))
      for (int i = 0; i < lb->count(); ++i)
        if (lb->item(i)->isSelected()) rows.push_back(i);
    return rows;
  }
  // The other rows keep their state, which the ExtendedSelection mode of the lists permits. A row
  // outside the list is ignored.
  void SelectRow(C c, int row, bool selected) override {
    auto* lb = qobject_cast<QListWidget*>(At(c));
    if (lb && row >= 0 && row < lb->count()) lb->item(row)->setSelected(selected);
  }

  // An index outside names leaves no item marked. The items are in no exclusive group: Qt toggles
  // the chosen one and leaves the rest, so a single mark depends on this method being called again
  // with the new index.
  void SetMenu(const std::vector<std::string>& names, int checked) override {
    // The same items again (a language chosen from the menu): only the check
    // marks change, so no item is deleted while its own signal runs.
    const auto actions = menu_->actions();
    bool same = actions.size() == static_cast<qsizetype>(names.size());
    for (qsizetype i = 0; same && i < actions.size(); ++i) same = S(actions[i]->text()) == names[size_t(i)];
    if (same) {
      for (qsizetype i = 0; i < actions.size(); ++i) actions[i]->setChecked(i == checked);
      return;
    }
    menu_->clear();
    for (size_t i = 0; i < names.size(); ++i) {
      QAction* a = menu_->addAction(Q(names[i]));
      a->setCheckable(true);
      a->setChecked(static_cast<int>(i) == checked);
      const int tag = static_cast<int>(i);
      // The tag is the item's place in names. onMenu_ is read when the item is triggered, so a
      // handler set after the menu was filled is reached too.
      QObject::connect(a, &QAction::triggered, form_, [this, tag] {
        if (onMenu_) onMenu_(tag);
      });
    }
  }
  int CheckedMenuItem() const override {
    const auto actions = menu_->actions();
    for (int i = 0; i < actions.size(); ++i)
      if (actions[i]->isChecked()) return i;
    return -1;
  }

  // A control has one handler: a new one replaces the old, and an empty one turns the report off,
  // as Fire tests for it.
  void OnClick(C c, std::function<void()> handler) override { handlers_[Index(c)] = std::move(handler); }
  void OnMenuItem(std::function<void(int)> handler) override { onMenu_ = std::move(handler); }
  // click() acts like the user's press: a check box toggles, the handler has run by the time it
  // returns, and a disabled button does nothing.
  void Click(C c) override {
    if (auto* b = qobject_cast<QAbstractButton*>(At(c))) b->click();
  }
  void Choose(C c, int index) override {
    auto* box = qobject_cast<QComboBox*>(At(c));
    if (!box || index < 0 || index >= box->count()) return;
    box->setCurrentIndex(index);
    // setCurrentIndex does not send activated, the signal DropDown listens to, so it is sent by
    // hand. Choosing the current item again therefore also runs the handler.
    emit box->activated(index);
  }
  void ChooseMenuItem(int index) override {
    const auto actions = menu_->actions();
    if (index >= 0 && index < actions.size()) actions[index]->trigger();
  }

  // exec runs an event loop of its own and returns once the user has dismissed the box, which
  // blocks the form meanwhile.
  void ShowError(const std::string& text, const std::string& title) override {
    QMessageBox box(QMessageBox::Critical, Q(title), Q(text), QMessageBox::Ok, form_);
    box.exec();
  }
  int Run() override {
    // Subtracting the form's centre from the screen's gives the top left corner. With a free area
    // of 1920 by 1040 at the origin that is (959, 519) less (230, 196), so (729, 323).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      form_->move(screen->availableGeometry().center() - form_->rect().center());
    form_->show();
    // A Close made before the loop began has no loop to end, and exec would then wait for another
    // closing.
    if (closed_) return 0;
    // By Qt's default the loop ends when the last window is closed, by Close or by the user.
    return QApplication::exec();
  }
  void Close() override {
    // Set before the form closes, so code run by the closing already sees Closed() as true.
    closed_ = true;
    form_->close();
  }
  bool Closed() const override { return closed_; }

 private:
  static size_t Index(C c) { return static_cast<size_t>(c); }
  QWidget* At(C c) const { return widgets_[Index(c)]; }
  // The numbers must follow the order of the addTab calls in BuildPages. -1 marks a control that
  // is not a page.
  int PageIndex(C c) const {
    switch (c) {
      case C::MainPage: return 0;
      case C::AudioPage: return 1;
      case C::ExtraPage: return 2;
      case C::DebugPage: return 3;
      default: return -1;
    }
  }

  // Positions count from the parent's corner, so moving a group moves its controls along. The
  // widget comes back with its own type, so that a caller can go on setting it up.
  template <class W>
  W* Put(C c, W* w, int x, int y, int width, int height) {
    w->setGeometry(x, y, width, height);
    widgets_[Index(c)] = w;
    return w;
  }
  void Fire(C c) {
    if (handlers_[Index(c)]) handlers_[Index(c)]();
  }
  QPushButton* Button(C c, QWidget* parent, const char* text, int x, int y, int w, int h) {
    auto* b = Put(c, new QPushButton(text, parent), x, y, w, h);
    // The language button opens its menu instead, and the choice arrives through OnMenuItem.
    if (c != C::LanguageButton) QObject::connect(b, &QPushButton::clicked, form_, [this, c] { Fire(c); });
    return b;
  }
  QCheckBox* Check(C c, QWidget* parent, const char* text, int x, int y, int w) {
    auto* b = Put(c, new QCheckBox(text, parent), x, y, w, 20);
    QObject::connect(b, &QCheckBox::clicked, form_, [this, c] { Fire(c); });
    return b;
  }
  QComboBox* DropDown(C c, QWidget* parent, int x, int y) {
    auto* box = Put(c, new QComboBox(parent), x, y, 257, 22);
    // The signal comes for the user's pick and not for SetCurrent. The index is dropped, so a
    // handler asks Current for it.
    QObject::connect(box, &QComboBox::activated, form_, [this, c](int) { Fire(c); });
    return box;
  }
  // A caption wider than its label is drawn a pixel smaller at a time until
  // it fits (down to 8 pixels): a language's longer words are never cut.
  static void FitLabel(QLabel* l) {
    // The start is the parent's font and not the label's own, so a short text that follows a long
    // one gets its full size back.
    QFont font = l->parentWidget()->font();
    // From 13 the sizes 13, 12 and so on are measured. If 9 is still too wide, 8 is set and the
    // loop ends without measuring it.
    for (int px = font.pixelSize(); px > 8 && QFontMetrics(font).horizontalAdvance(l->text()) > l->width(); --px)
      font.setPixelSize(px - 1);
    l->setFont(font);
  }
  QLabel* Label(C c, QWidget* parent, const char* text, int x, int y, int w, bool right) {
    auto* l = Put(c, new QLabel(text, parent), x, y, w, 20);
    if (right) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  }

  void BuildBottomRow() {
    Button(C::LanguageButton, form_, "", 8, 368, 89, 22);
    Button(C::LaunchButton, form_, "Launch", 128, 368, 161, 22);
    Button(C::SaveExitButton, form_, "Save and Exit", 296, 368, 161, 22);
  }

  void BuildPages() {
    pages_ = new QTabWidget(form_);
    pages_->setGeometry(0, 0, 462, 361);
    auto* main = new QWidget;
    auto* audio = new QWidget;
    auto* extra = new QWidget;
    auto* debug = new QWidget;
    pages_->addTab(main, "Main");
    pages_->addTab(audio, "Audio");
    pages_->addTab(extra, "Extra");
    pages_->addTab(debug, "Debug");
    // The pages get entries too, so that SetEnabled can switch a whole page.
    for (C c : {C::MainPage, C::AudioPage, C::ExtraPage, C::DebugPage})
      widgets_[Index(c)] = pages_->widget(PageIndex(c));

    // The labels end at 8 + 152 = 160 and the lists run from 168 to 425, inside the group's 438.
    auto* video = Put(C::VideoGroup, new QGroupBox("Video", main), 8, 0, 438, 161);
    Label(C::VideoCardLabel, video, "Videocard:", 8, 16, 152, true);
    Label(C::FullScreenLabel, video, "Fullscreen:", 8, 45, 152, true);
    Label(C::ResolutionLabel, video, "Screen Resolution:", 8, 68, 152, true);
    Label(C::TextureQualityLabel, video, "Texture quality:", 8, 96, 152, true);
    Label(C::AntialiasLabel, video, "Antialiasing", 8, 124, 152, true);
    DropDown(C::AdapterList, video, 168, 15);
    // The box has no text and is just wide enough for its mark, as FullScreenLabel carries the
    // caption.
    Check(C::FullScreenCheck, video, "", 164, 45, 20)->setChecked(true);
    DropDown(C::ModeList, video, 168, 67);
    DropDown(C::TextureQualityList, video, 168, 95);
    DropDown(C::AntialiasList, video, 168, 123);

    auto* pfx = Put(C::PostFxGroup, new QGroupBox("Post-FX", main), 8, 168, 438, 153);
    Check(C::PostFxCheck, pfx, "Post-FX Shaders", 13, 20, 300);
    Label(C::AllowLabel, pfx, "Allow Post-FX On:", 24, 36, 220, false);
    Label(C::DenyLabel, pfx, "Disallow Post-FX On:", 248, 36, 186, false);
    for (C c : {C::AllowList, C::DenyList}) {
      // Three columns share the group: one list from 24 to 185, the two buttons from 196 to 237,
      // the other list from 248 to 409.
      auto* lb = Put(c, new QListWidget(pfx), c == C::AllowList ? 24 : 248, 56, 161, 81);
      lb->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    Button(C::DenyButton, pfx, ">>", 196, 72, 41, 22);
    Button(C::AllowButton, pfx, "<<", 196, 102, 41, 22);

    Check(C::AudioCheck, audio, "Enable Audio", 16, 16, 300);

    Check(C::StaticBackgroundCheck, extra, "Use Static Main Menu Background", 16, 16, 420);
    Check(C::ShowFpsCheck, extra, "Show FPS", 16, 40, 420);
    Check(C::EnableLogsCheck, extra, "Enable Logs (log.txt, errlog.txt and luatlog.txt)", 16, 64, 420);

    Check(C::LowPolyCheck, debug, "Show Lowpoly (DBG)", 16, 16, 300);
    Check(C::BSpheresCheck, debug, "Show BSpheres (DBG)", 16, 40, 300);
    Check(C::LogCheck, debug, "Enable log", 16, 64, 300);
    Check(C::MemLogCheck, debug, "Enable mem log", 16, 88, 300);
    Check(C::NozzlesCheck, debug, "Show nozzles", 16, 112, 300)->setChecked(true);
  }

  QWidget* form_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QMenu* menu_ = nullptr;
  std::array<QWidget*, kControls> widgets_{};
  std::array<std::function<void()>, kControls> handlers_{};
  std::function<void(int)> onMenu_;
  // Records a call of Close, not the user's closing of the window.
  bool closed_ = false;
};

}  // namespace

// The toolkit comes first, since the constructor already creates widgets.
std::unique_ptr<SetupWindow> CreateSetupWindow() {
  StartToolkit();
  return std::make_unique<QtSetupWindow>();
}

// The country is not looked at, so British and American English both give 0x0409. 0 stands for a
// language that is not listed.
uint16_t SystemLanguageId() {
  switch (QLocale::system().language()) {
    case QLocale::English: return 0x0409;
    case QLocale::German: return 0x0407;
    case QLocale::French: return 0x040C;
    case QLocale::Russian: return 0x0419;
    default: return 0;
  }
}

}  // namespace platform
