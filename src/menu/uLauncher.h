#pragma once
// A plain chooser that stands in for the main menu until the menu is built:
// it shows the menu page's pictures and a list of the matches that exist
// (two players, the five computer opponents), lets the player pick the court
// with Left/Right, and ends with the result code of the choice, so the
// top-level loop below it is already the real one.

#include <memory>
#include <string>
#include <vector>

#include "app/DirTravel.h"
#include "app/uSession.h"
#include "gfx/Surfaces.h"

namespace rkt2 {

class TLauncherSession final : public TSession {
public:
    TLauncherSession();
    void Frame(float dt) override;
    void KeyDown(uint16_t key) override;

    struct TEntry {
        const char* caption;
        int32_t code;
    };
    static const std::vector<TEntry>& Entries();

    int Selected() const { return selected_; }
    const std::string& Court() const;

private:
    void Load(TSurface& s, const char* name, int32_t keyColor = -1);
    void StepCourt(int delta);

    struct TPiece {
        TSurface surface;
        int32_t x, y;
    };
    std::vector<TPiece> pieces_;
    TStringList courts_;
    size_t court_ = 0;
    int selected_ = 0;
};

} // namespace rkt2
