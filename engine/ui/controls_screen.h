// The controls screen: one row per action with its keys and its pad controls. Choosing a
// cell (click, tap, Return or the pad's A on it) waits for the new key or pad control; the
// next one pressed is bound, a clash is named and resolved (Bindings::assign), and the new
// bindings go to the store. Esc (or the pad's B while a key is awaited) gives up waiting.
//
// The rows are copies of `rowTemplate` (an inactive child with a "Label" text and "Keys" and
// "Pad" buttons, each with a "Text" child), laid out down `list` in pages of `rowsPerPage`, so
// every cell stays a fingertip wide on a phone. The pages turn by their arrows, and the focus
// walks on into the next page (or back into the one before) when it leaves a page's cells
// by its end, so the keys or a pad alone reach every row.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace engine {

class Text;
class Button;

class ControlsScreen final : public Component {
public:
    Object* rowTemplate = nullptr;
    Object* list = nullptr;
    int rowsPerPage = 5;
    float rowHeight = 56;
    std::vector<std::string> pageNames;  // shown on `pageName`, page by page
    Text* pageName = nullptr;
    Text* pageCount = nullptr;  // "2 of 3"
    Text* note = nullptr;       // what the last choice did, or what is awaited
    Colour waitingColour{1.0f, 0.82f, 0.12f, 1};

    void Open();
    void Close();
    // Back: stops waiting for a control, else closes the screen.
    void Back();
    void pickKey(int row);
    void pickPad(int row);
    void ResetAll();
    void NextPage();
    void PreviousPage();
    void ShowPage(int page);
    int page() const { return page_; }
    int pages() const;
    // The row of an action, or -1 (tests and scenarios).
    int rowOf(const std::string& action) const;
    bool waiting() const { return waiting_ >= 0; }

    static void describe(ComponentType<ControlsScreen>& t);

private:
    struct Row {
        std::string action;
        Object* object = nullptr;
        Text *keys = nullptr, *pad = nullptr;
        Button *keysButton = nullptr, *padButton = nullptr;
    };
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void buildRows();
    void pick(int row, bool pad);
    void stopWaiting();
    void bind(const struct Binding& control);
    void showRows();
    void say(const std::string& text);
    void followFocus();
    // The cell of the shown page that `b` is, in focus order (keys then pad, row by row), or -1.
    int cellOf(const Button* b) const;
    Button* cell(int row, bool pad) const;

    std::vector<Row> rows_;
    int waiting_ = -1;
    bool waitingForPad_ = false;
    long waitFrom_ = 0;  // the frame whose press chose the cell does not count
    int page_ = 0;
    const Button* lastFocus_ = nullptr;
};

}  // namespace engine
