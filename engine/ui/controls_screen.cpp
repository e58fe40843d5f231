/*
 * Builds a row of two buttons for each listed action and turns a press on one into a new binding.
 * A button's click string calls pickKey or pickPad, which records the waiting row and sets the
 * UI's keys-taken flag; update then reads input on later frames and hands an accepted control to
 * bind. Paging away, hiding, resetting and binding end the wait through stopWaiting, so the flag
 * is cleared with it. Row numbers index `rows_` across all pages, while cellOf counts within the
 * shown page.
 */
#include "engine/ui/controls_screen.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"

#include <algorithm>
#include <tuple>

namespace engine {

namespace {

// The window's own keys (fullscreen, screenshot) stay the window's.
bool bindable(const Binding& b) {
    return b.onPad() || (b.name != "f11" && b.name != "f12");
}

// Joins at most `most` labels with " / " and silently leaves out the rest; an empty list gives
// `none` instead of a blank cell.
std::string labels(const std::vector<Binding>& list, std::size_t most, const char* none = "-") {
    if (list.empty()) return none;
    std::string out;
    for (std::size_t i = 0; i < list.size() && i < most; ++i)
        out += (i ? " / " : "") + list[i].label();
    return out;
}

const std::string& labelOf(const std::string& action) {
    // Static, because the function returns a reference and an unknown action needs an empty string
    // that outlives the call.
    static const std::string none;
    const ActionInfo* a = findAction(action);
    return a ? a->label : none;
}

// Null at any step gives null, so a row lacking a part is still built and showRows skips the
// missing text.
Text* textUnder(Object* o, const char* child) {
    Object* c = o ? o->find(child) : nullptr;
    return c ? c->getComponent<Text>() : nullptr;
}

}  // namespace

void ControlsScreen::describe(ComponentType<ControlsScreen>& t) {
    t.field("rowTemplate", &ControlsScreen::rowTemplate)
        .field("list", &ControlsScreen::list)
        .field("rowsPerPage", &ControlsScreen::rowsPerPage)
        .field("rowHeight", &ControlsScreen::rowHeight)
        .field("pageNames", &ControlsScreen::pageNames)
        .field("pageName", &ControlsScreen::pageName)
        .field("pageCount", &ControlsScreen::pageCount)
        .field("note", &ControlsScreen::note)
        .field("waitingColour", &ControlsScreen::waitingColour)
        .operation("Open", &ControlsScreen::Open)
        .operation("Close", &ControlsScreen::Close)
        .operation("Back", &ControlsScreen::Back)
        .operation("pickKey", &ControlsScreen::pickKey)
        .operation("pickPad", &ControlsScreen::pickPad)
        .operation("ResetAll", &ControlsScreen::ResetAll)
        .operation("NextPage", &ControlsScreen::NextPage)
        .operation("PreviousPage", &ControlsScreen::PreviousPage)
        .operation("ShowPage", &ControlsScreen::ShowPage);
}

void ControlsScreen::awake() {
    buildRows();
}

void ControlsScreen::buildRows() {
    if (!rowTemplate || !list || rowsPerPage < 1) return;
    const std::string self = object().path();
    // Counts listed actions only, so it equals the entry's index in `rows_`, which is the number
    // the click strings carry back to pick.
    int i = 0;
    for (const ActionInfo& a : standardActions()) {
        if (!a.listed) continue;
        Object* row = engine().instantiate(*rowTemplate, list);
        row->setName("Row" + std::to_string(i));
        // Each page starts again at the top: with 5 rows of height 56, row 7 sits at 2 * 56 = 112.
        if (auto* r = row->getComponent<UIRect>())
            r->position.y = static_cast<float>(i % rowsPerPage) * rowHeight;
        if (Text* label = textUnder(row, "Label")) label->text = a.label;
        Row entry{a.id, row, textUnder(row, "Keys/Text"), textUnder(row, "Pad/Text")};
        for (auto [cell, op, slot] : {std::tuple{"Keys", "pickKey", &entry.keysButton},
                                      std::tuple{"Pad", "pickPad", &entry.padButton}}) {
            Object* o = row->find(cell);
            *slot = o ? o->getComponent<Button>() : nullptr;
            // The string names this object by its path at build time, for example "<path>
            // ControlsScreen.pickKey 3".
            if (*slot)
                (*slot)->onClick.push_back(self + " ControlsScreen." + op + " " +
                                           std::to_string(i));
        }
        // Copied in only after the loop above, which fills the button pointers of the local entry.
        rows_.push_back(entry);
        ++i;
    }
    ShowPage(0);
}

int ControlsScreen::pages() const {
    const int n = static_cast<int>(rows_.size());
    // Rounds up, so 11 rows at 5 per page give 15 / 5 = 3 pages; with no rows there is still one
    // page, which keeps the modulo in ShowPage from dividing by zero.
    return rowsPerPage < 1 ? 1 : std::max(1, (n + rowsPerPage - 1) / rowsPerPage);
}

void ControlsScreen::ShowPage(int page) {
    // Wraps both ways: with 3 pages, 3 becomes 0, and -1 becomes -1 + 3 = 2.
    page_ = ((page % pages()) + pages()) % pages();
    // A cell turned out of sight stops waiting: a choice is only made where it is seen.
    if (waiting_ >= 0 && waiting_ / rowsPerPage != page_) {
        stopWaiting();
        say("Nothing changed");
    }
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i].object->setActive(static_cast<int>(i) / rowsPerPage == page_);
    if (pageName) {
        // A page beyond the end of `pageNames` shows a blank name.
        const auto at = static_cast<std::size_t>(page_);
        pageName->text = at < pageNames.size() ? pageNames[at] : "";
    }
    if (pageCount) pageCount->text = std::to_string(page_ + 1) + " of " + std::to_string(pages());
}

void ControlsScreen::NextPage() {
    ShowPage(page_ + 1);
}

void ControlsScreen::PreviousPage() {
    ShowPage(page_ - 1);
}

Button* ControlsScreen::cell(int row, bool pad) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    const Row& r = rows_[static_cast<std::size_t>(row)];
    return pad ? r.padButton : r.keysButton;
}

int ControlsScreen::cellOf(const Button* b) const {
    // A row may have no button, and cell then returns null; without this test, having no focus
    // would match such a row.
    if (!b) return -1;
    const int first = page_ * rowsPerPage;
    // With 5 rows per page on page 1, `first` is 5, so the pad cell of row 6 is 2 * 1 + 1 = 3.
    const int end = std::min(first + rowsPerPage, static_cast<int>(rows_.size()));
    for (int i = first; i < end; ++i) {
        if (cell(i, false) == b) return 2 * (i - first);
        if (cell(i, true) == b) return 2 * (i - first) + 1;
    }
    return -1;
}

// The keys and the pad step the focus through the shown buttons only; a step out of a page's
// cells at its end turns to the next page (from its start, to the one before) and lands on
// its first (last) cell, so walking the focus walks every row.
void ControlsScreen::followFocus() {
    UI& ui = engine().ui();
    const int step = ui.focusMove();
    const int from = cellOf(lastFocus_);
    // Acts only when a step has just moved the focus from a shown cell to something that isn't
    // one. After a page turn by other means, the old cell is off the page, `from` is -1 and
    // nothing happens.
    if (step != 0 && from >= 0 && ui.focus() != lastFocus_ && cellOf(ui.focus()) < 0) {
        const int first = page_ * rowsPerPage;
        // The last page may be short: with 11 rows, page 2 shows one, so its last cell is 1 rather
        // than 9.
        const int shown = std::min(rowsPerPage, static_cast<int>(rows_.size()) - first);
        if (step > 0 && from == 2 * shown - 1 && page_ + 1 < pages()) {
            ShowPage(page_ + 1);
            ui.setFocus(cell(page_ * rowsPerPage, false));
        } else if (step < 0 && from == 0 && page_ > 0) {
            // The page turns first, because the lines below work from the new `page_`.
            ShowPage(page_ - 1);
            const int last = std::min((page_ + 1) * rowsPerPage, static_cast<int>(rows_.size()));
            ui.setFocus(cell(last - 1, true));
        }
    }
    lastFocus_ = ui.focus();
}

int ControlsScreen::rowOf(const std::string& action) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].action == action) return static_cast<int>(i);
    return -1;
}

void ControlsScreen::Open() {
    object().setActive(true);
}

void ControlsScreen::Close() {
    object().setActive(false);
}

void ControlsScreen::Back() {
    if (waiting()) {
        stopWaiting();
        say("Nothing changed");
    } else {
        Close();
    }
}

void ControlsScreen::onEnable() {
    // Reopening starts at the first page, so the front row focused below is a visible one.
    ShowPage(0);
    say("Choose a key or a pad button to change it");
    // Whoever came by keyboard or pad finds the focus on the first row.
    UI& ui = engine().ui();
    if (!rows_.empty() && (ui.focus() || engine().input().padInUse()))
        ui.setFocus(engine().input().padInUse() ? rows_.front().padButton
                                                : rows_.front().keysButton);
    // Forgets the focus from before the screen was hidden, so the first followFocus compares with
    // the present one.
    lastFocus_ = ui.focus();
}

void ControlsScreen::onDisable() {
    // Closing in the middle of a wait must clear the keys-taken flag, since update isn't there to
    // end the wait.
    stopWaiting();
}

void ControlsScreen::pickKey(int row) {
    pick(row, false);
}

void ControlsScreen::pickPad(int row) {
    pick(row, true);
}

void ControlsScreen::pick(int row, bool pad) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    // When another page's cell was waiting, this ends that wait before the new one is recorded. A
    // waiting cell on the same page is simply replaced.
    if (row / rowsPerPage != page_) ShowPage(row / rowsPerPage);
    waiting_ = row;
    waitingForPad_ = pad;
    waitFrom_ = engine().time().frameCount();
    engine().ui().setKeysTaken(true);
    const std::string& label = labelOf(rows_[static_cast<std::size_t>(row)].action);
    say(pad ? "Press a pad button for " + label + "   (Esc: keep it)"
            : "Press a key for " + label + "   (Esc or B: keep it)");
    showRows();
}

void ControlsScreen::stopWaiting() {
    // With no cell waiting, the UI's flag is left as it is, so this can be called at any time.
    if (waiting_ < 0) return;
    waiting_ = -1;
    engine().ui().setKeysTaken(false);
    showRows();
}

void ControlsScreen::ResetAll() {
    // Otherwise the next press would still be bound, on top of the restored defaults.
    stopWaiting();
    engine().input().bindings().resetAll(&engine().store());
    say("Every control is back to its default");
    showRows();
}

void ControlsScreen::update() {
    followFocus();
    // A cell chosen in frame 100 listens from frame 101.
    if (waiting_ >= 0 && engine().time().frameCount() > waitFrom_) {
        const Input& in = engine().input();
        // Esc gives up either way; while a key is awaited the pad's B does too, so a pad
        // alone can always leave (a pad button awaited binds B like any other).
        if (in.keyDown("escape") || (!waitingForPad_ && in.padButtonDown("b"))) {
            Back();
        } else if (auto control = in.pressedControl(waitingForPad_);
                   control && bindable(*control)) {
            // A control that bindable refuses leaves the cell waiting for another press.
            bind(*control);
        }
    }
    showRows();
}

void ControlsScreen::bind(const Binding& control) {
    // Read before stopWaiting, which sets `waiting_` to -1 and would make the index useless.
    const std::string action = rows_[static_cast<std::size_t>(waiting_)].action;
    stopWaiting();
    Bindings& bindings = engine().input().bindings();
    const Bindings::Change change = bindings.assign(action, control, &engine().store());
    const std::string& mine = labelOf(action);
    // Nothing was altered, so there is no log line, but the wait is over all the same.
    if (!change.changed) {
        say(mine + " already uses " + control.label());
        return;
    }
    Log::write("controls: " + action + " " + (control.onPad() ? "pad" : "key") + " " +
               control.text());
    if (change.tookFrom.empty()) {
        say(mine + " is now on " + control.label());
        return;
    }
    const std::string& theirs = labelOf(change.tookFrom);
    // Looked up after assign, so this is what the other action has left on the same device,
    // without the control just taken.
    const auto& left =
        control.onPad() ? bindings.pad(change.tookFrom) : bindings.keys(change.tookFrom);
    std::string outcome;
    if (change.given)
        outcome = theirs + " moves to " + change.given->label();
    else if (!left.empty())
        outcome = theirs + " keeps " + labels(left, 2);
    else
        outcome = theirs + " has none now";
    say(control.label() + " was " + theirs + "'s: " + mine + " takes it, " + outcome);
}

// Rewrites every row, hidden ones included, from the current bindings. Text and colour are both
// set on each call, so a colour given to these texts in the template is replaced by white or
// `waitingColour`.
void ControlsScreen::showRows() {
    const Bindings& b = engine().input().bindings();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        const bool waitingHere = waiting_ == static_cast<int>(i);
        if (r.keys) {
            r.keys->text = waitingHere && !waitingForPad_
                               ? "press a key"
                               : labels(b.keys(r.action), 2, findAction(r.action)->withoutKeys);
            r.keys->colour = waitingHere && !waitingForPad_ ? waitingColour : Colour{1, 1, 1, 1};
        }
        if (r.pad) {
            r.pad->text =
                waitingHere && waitingForPad_ ? "press a button" : labels(b.pad(r.action), 1);
            r.pad->colour = waitingHere && waitingForPad_ ? waitingColour : Colour{1, 1, 1, 1};
        }
    }
}

void ControlsScreen::say(const std::string& text) {
    if (note) note->text = text;
}

}  // namespace engine
