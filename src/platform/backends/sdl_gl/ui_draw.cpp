#include "platform/backends/sdl_gl/ui_draw.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cmath>
#include <filesystem>

#include "platform/android_bridge.h"
#include "platform/fonts.h"
#include "platform/log.h"

namespace tv::gl {

namespace {
constexpr float kFontBase = 64;  // atlas size; labels scale from it

ImU32 col(const Color& c, float alphaScale = 1) {
    auto b = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a * alphaScale));
}

struct Painter {
    ImDrawList* dl;
    const CanvasMapping& map;
    ImVec2 px(Vec2 c) const {
        Vec2 p = map.toPixels(c);
        return {p.x, p.y};
    }
    // Pixel rectangle of a canvas rectangle (y flips).
    void rect(const UiRect& r, ImVec2& a, ImVec2& b) const {
        a = px({r.min.x, r.max.y});
        b = px({r.max.x, r.min.y});
    }
    // Turns what was drawn since `start` about a pixel centre, counter-clockwise on screen.
    void rotate(int start, ImVec2 c, float deg) const {
        if (std::abs(deg) < 0.01f) return;
        float s = std::sin(deg * kDeg2Rad), k = std::cos(deg * kDeg2Rad);
        for (int i = start; i < dl->VtxBuffer.Size; ++i) {
            ImVec2& v = dl->VtxBuffer[i].pos;
            float x = v.x - c.x, y = v.y - c.y;
            v = ImVec2(c.x + x * k + y * s, c.y - x * s + y * k);
        }
    }
    void text(const std::string& s, const UiRect& r, float size, Text::Align align, ImU32 color,
              float angle) const {
        if (s.empty() || size <= 0) return;
        ImFont* font = ImGui::GetFont();
        ImVec2 a, b;
        rect(r, a, b);
        ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, s.c_str());
        float x = align == Text::Align::Left    ? a.x
                  : align == Text::Align::Right ? b.x - ts.x
                                                : (a.x + b.x - ts.x) * 0.5f;
        float y = (a.y + b.y - ts.y) * 0.5f;
        int start = dl->VtxBuffer.Size;
        dl->AddText(font, size, ImVec2(x, y), color, s.c_str());
        rotate(start, ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f), angle);
    }
};

bool isPlainUi(const UIElement* e) {
    return dynamic_cast<const Image*>(e) || dynamic_cast<const Text*>(e) ||
           dynamic_cast<const Button*>(e) || dynamic_cast<const Toggle*>(e) ||
           dynamic_cast<const Dropdown*>(e) || dynamic_cast<const ScrollSnap*>(e);
}

int drawRank(const UIElement* e) {
    if (dynamic_cast<const Image*>(e)) return 0;
    if (dynamic_cast<const Text*>(e)) return 3;
    if (dynamic_cast<const Button*>(e)) return 2;
    return 1;
}
void drawCarousel(const Painter& p, const UiItem& item, const CanvasMapping& map) {
    const UiItem* cs = &item;
    ImDrawList* dl = p.dl;
    auto* s = static_cast<const ScrollSnap*>(cs->element);
    for (int dir : {-1, 1}) {
        if (!s->showArrows) break;
        bool can = dir < 0 ? s->CurrentPage() > 0 : s->CurrentPage() < s->pageCount - 1;
        ImVec2 a, b;
        p.rect(UiInput::arrowRect(*cs, dir), a, b);
        ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        float hw = (b.x - a.x) * 0.3f, hh = (b.y - a.y) * 0.3f;
        ImU32 cc = can ? IM_COL32(255, 255, 255, 230) : IM_COL32(255, 255, 255, 70);
        dl->AddRectFilled(a, b, IM_COL32(0, 0, 0, 70), (b.x - a.x) * 0.2f);
        if (dir < 0)
            dl->AddTriangleFilled(ImVec2(c.x - hw, c.y), ImVec2(c.x + hw, c.y - hh),
                                  ImVec2(c.x + hw, c.y + hh), cc);
        else
            dl->AddTriangleFilled(ImVec2(c.x + hw, c.y), ImVec2(c.x - hw, c.y + hh),
                                  ImVec2(c.x - hw, c.y - hh), cc);
    }
    // Page dots under the carousel.
    int n = std::max(1, s->pageCount);
    float dot = 7 * map.scale, gap = 20 * map.scale;
    Vec2 base = map.toPixels({cs->center.x, cs->center.y - cs->size.y * 0.5f + 14});
    float x0 = base.x - gap * float(n - 1) * 0.5f;
    for (int k = 0; k < n; ++k)
        dl->AddCircleFilled(
            ImVec2(x0 + gap * float(k), base.y), k == s->CurrentPage() ? dot : dot * 0.6f,
            k == s->CurrentPage() ? IM_COL32(255, 255, 255, 240) : IM_COL32(255, 255, 255, 110),
            12);
}

// The toast on screen, as Android shows one: a dark pill low in the middle, fading in and out.
void drawToast(const Painter& p, const CanvasMapping& map) {
    const android::Runtime* rt = android::Runtime::current();
    const android::ShownToast* t = rt ? rt->visible() : nullptr;
    if (!t || t->text.empty()) return;
    constexpr float kFade = 0.2f;
    const float shown = t->duration - t->remaining;
    const float alpha = std::clamp(std::min(shown, t->remaining) / kFade, 0.0f, 1.0f);
    if (alpha <= 0) return;
    ImFont* font = ImGui::GetFont();
    const float size = 24 * map.scale;
    const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 900 * map.scale, t->text.c_str());
    const Vec2 centre = map.toPixels({0, -CanvasMapping::kHeight * 0.5f + 110});
    const float padX = 26 * map.scale, padY = 13 * map.scale;
    const ImVec2 a(centre.x - ts.x * 0.5f - padX, centre.y - ts.y * 0.5f - padY);
    const ImVec2 b(centre.x + ts.x * 0.5f + padX, centre.y + ts.y * 0.5f + padY);
    p.dl->AddRectFilled(a, b, IM_COL32(40, 40, 40, int(225 * alpha)), (b.y - a.y) * 0.5f);
    p.dl->AddText(font, size, ImVec2(a.x + padX, a.y + padY),
                  IM_COL32(255, 255, 255, int(255 * alpha)), t->text.c_str(), nullptr,
                  900 * map.scale);
}

}  // namespace

UiDrawer::UiDrawer() {
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    std::string why;
    const auto face = fonts::findUiFace(why);
    ImFont* font = nullptr;
    if (face) {
        if (!face->preferred)
            Log::warning("UI font: " + face->family + (face->bold ? " Bold" : "") +
                         " in place of DejaVu Sans Bold (fonts-dejavu-core)");
        ImFontConfig cfg;
        cfg.OversampleH = 2;
        font = io.Fonts->AddFontFromFileTTF(face->file.c_str(), kFontBase, &cfg);
        if (!font) why = "ImGui could not read " + face->file;
    }
    if (!font) {
        Log::error("UI font: " + why + "; labels use ImGui's built-in font");
        ImFontConfig cfg;
        cfg.SizePixels = 13;
        io.Fonts->AddFontDefault(&cfg);
    }
    ok_ = ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!ok_) Log::error("UI: the ImGui OpenGL backend did not start");
}

UiDrawer::~UiDrawer() {
    ImGui::SetCurrentContext(ctx_);
    if (ok_) ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(ctx_);
}

void UiDrawer::draw(const Scene& scene, const UiInput* ui, const CanvasMapping& map, int w, int h,
                    const TextureLookup& textures, RenderStats& stats) {
    if (!ok_ || w <= 0 || h <= 0) return;
    static const UiInput idle;
    if (!ui) ui = &idle;
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(w), float(h));
    io.DeltaTime = 1.0f / 60.0f;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    Painter p{dl, map};
    const float fontScale = map.scale;

    auto items = ui->layout(scene);
    // Within one object: panels first, then controls, then labels on top.
    for (std::size_t i = 0; i < items.size();) {
        std::size_t j = i;
        while (j < items.size() &&
               &items[j].element->gameObject() == &items[i].element->gameObject())
            ++j;
        std::stable_sort(items.begin() + long(i), items.begin() + long(j),
                         [](const UiItem& a, const UiItem& b) {
                             return drawRank(a.element) < drawRank(b.element);
                         });
        i = j;
    }

    // A carousel's arrows and page dots go over its pages but under whatever comes after them
    // (a service screen opened over the menu): drawn after the last item inside it.
    std::vector<std::vector<const UiItem*>> carouselsAfter(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!dynamic_cast<const ScrollSnap*>(items[i].element)) continue;
        const Transform& root = items[i].element->transform();
        std::size_t last = i;
        for (std::size_t k = i + 1; k < items.size(); ++k)
            if (items[k].element->transform().IsChildOf(root)) last = k;
        carouselsAfter[last].push_back(&items[i]);
    }
    const UiItem* openList = nullptr;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const UiItem& it = items[index];
        const UiRect r = it.rect();
        const bool clipped = it.clip.min.x > -1e8f;
        if (clipped) {
            ImVec2 a, b;
            p.rect(it.clip, a, b);
            dl->PushClipRect(a, b, true);
        }
        ImVec2 a, b;
        p.rect(r, a, b);
        ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        const GameObject& go = it.element->gameObject();
        if (auto* img = dynamic_cast<const Image*>(it.element)) {
            int start = dl->VtxBuffer.Size;
            unsigned tex = img->sprite.empty() ? 0 : textures(img->sprite);
            float fill = std::clamp(img->fillAmount, 0.0f, 1.0f);
            ImVec2 fb(a.x + (b.x - a.x) * fill, b.y);
            if (tex) {
                // GL textures start at the bottom row.
                dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(tex)), a, fb,
                             ImVec2(0, 1), ImVec2(fill, 0), col(img->color));
            } else if (img->sprite == "circle") {
                dl->AddCircleFilled(c, std::min(b.x - a.x, b.y - a.y) * 0.5f, col(img->color), 32);
            } else if (img->sprite == "rounded") {
                dl->AddRectFilled(a, fb, col(img->color), std::min(b.x - a.x, b.y - a.y) * 0.25f);
            } else if (img->sprite.rfind("arrow", 0) == 0) {
                ImVec2 l(a.x, c.y), rr(b.x, c.y), t(c.x, a.y), bo(c.x, b.y);
                ImU32 cc = col(img->color);
                if (img->sprite == "arrowLeft")
                    dl->AddTriangleFilled(l, ImVec2(b.x, a.y), b, cc);
                else if (img->sprite == "arrowRight")
                    dl->AddTriangleFilled(rr, ImVec2(a.x, b.y), a, cc);
                else if (img->sprite == "arrowUp")
                    dl->AddTriangleFilled(t, b, ImVec2(a.x, b.y), cc);
                else
                    dl->AddTriangleFilled(bo, a, ImVec2(b.x, a.y), cc);
            } else {
                dl->AddRectFilled(a, fb, col(img->color));
            }
            p.rotate(start, c, it.angle);
        } else if (auto* t = dynamic_cast<const Text*>(it.element)) {
            float scaleY = t->size.y > 0 ? it.size.y / t->size.y : 1;
            p.text(t->text, r, float(t->fontSize) * fontScale * scaleY, t->alignment, col(t->color),
                   it.angle);
        } else if (auto* btn = dynamic_cast<const Button*>(it.element)) {
            bool hasImage = go.GetComponent<Image>() != nullptr;
            if (!hasImage) dl->AddRectFilled(a, b, IM_COL32(52, 84, 140, 235), (b.y - a.y) * 0.2f);
            if (!btn->interactable)
                dl->AddRectFilled(a, b, IM_COL32(90, 90, 90, 150),
                                  hasImage ? 0 : (b.y - a.y) * 0.2f);
            else if (ui->isPressed(go))
                dl->AddRectFilled(a, b, IM_COL32(0, 0, 0, 80), hasImage ? 0 : (b.y - a.y) * 0.2f);
            else if (ui->isHovered(go))
                dl->AddRectFilled(a, b, IM_COL32(255, 255, 255, 70),
                                  hasImage ? 0 : (b.y - a.y) * 0.2f);
            if (btn->focused && btn->interactable) {
                // White inside dark: one of the two stands out on any button and any backdrop.
                const float lw = std::max(2.0f, 3 * map.scale), gap = 2 * map.scale;
                dl->AddRect(ImVec2(a.x - gap - lw * 1.5f, a.y - gap - lw * 1.5f),
                            ImVec2(b.x + gap + lw * 1.5f, b.y + gap + lw * 1.5f),
                            IM_COL32(15, 18, 26, 255), 0, 0, lw);
                dl->AddRect(ImVec2(a.x - gap - lw * 0.5f, a.y - gap - lw * 0.5f),
                            ImVec2(b.x + gap + lw * 0.5f, b.y + gap + lw * 0.5f),
                            IM_COL32(255, 255, 255, 255), 0, 0, lw);
            }
        } else if (auto* tg = dynamic_cast<const Toggle*>(it.element)) {
            float side = std::min(b.y - a.y, 40 * map.scale) * 0.8f;
            ImVec2 ba(a.x + side * 0.15f, c.y - side * 0.5f), bb(ba.x + side, c.y + side * 0.5f);
            dl->AddRectFilled(
                ba, bb,
                tg->interactable ? IM_COL32(245, 245, 245, 255) : IM_COL32(170, 170, 170, 255),
                side * 0.15f);
            dl->AddRect(ba, bb, IM_COL32(40, 40, 40, 255), side * 0.15f, 0,
                        std::max(1.0f, side * 0.06f));
            if (tg->interactable && ui->isHovered(go))
                dl->AddRectFilled(ba, bb, IM_COL32(255, 200, 60, 90), side * 0.15f);
            if (tg->isOn()) {
                ImVec2 pts[3] = {ImVec2(ba.x + side * 0.2f, ba.y + side * 0.55f),
                                 ImVec2(ba.x + side * 0.42f, ba.y + side * 0.78f),
                                 ImVec2(ba.x + side * 0.82f, ba.y + side * 0.25f)};
                dl->AddPolyline(pts, 3, IM_COL32(30, 150, 60, 255), 0,
                                std::max(1.5f, side * 0.14f));
            }
        } else if (auto* dd = dynamic_cast<const Dropdown*>(it.element)) {
            dl->AddRectFilled(a, b, IM_COL32(245, 245, 245, 245), (b.y - a.y) * 0.12f);
            dl->AddRect(a, b, IM_COL32(40, 40, 40, 255), (b.y - a.y) * 0.12f);
            if (ui->isHovered(go))
                dl->AddRect(a, b, IM_COL32(240, 160, 30, 255), (b.y - a.y) * 0.12f, 0,
                            std::max(2.0f, 3 * map.scale));
            float fs = (b.y - a.y) * 0.5f;
            UiRect tr = r;
            tr.min.x += it.size.y * 0.3f;
            tr.max.x -= it.size.y;
            if (dd->value() >= 0 && dd->value() < int(dd->options.size()))
                p.text(dd->options[std::size_t(dd->value())], tr, fs, Text::Align::Left,
                       IM_COL32(30, 30, 30, 255), 0);
            float ah = (b.y - a.y) * 0.18f, ax = b.x - (b.y - a.y) * 0.5f;
            dl->AddTriangleFilled(ImVec2(ax - ah, c.y - ah * 0.5f),
                                  ImVec2(ax + ah, c.y - ah * 0.5f), ImVec2(ax, c.y + ah * 0.7f),
                                  IM_COL32(40, 40, 40, 255));
            if (ui->openDropdown() == dd) openList = &it;
        } else if (!isPlainUi(it.element)) {
            // A game's own control draws through the Image on its object.
        }
        if (clipped) dl->PopClipRect();
        for (const UiItem* cs : carouselsAfter[index]) drawCarousel(p, *cs, map);
    }

    if (openList) {
        auto* dd = static_cast<const Dropdown*>(openList->element);
        auto rects = UiInput::dropdownItemRects(*openList);
        for (std::size_t k = 0; k < rects.size(); ++k) {
            ImVec2 a, b;
            p.rect(rects[k], a, b);
            bool cur = int(k) == dd->value();
            dl->AddRectFilled(a, b,
                              cur ? IM_COL32(200, 220, 255, 250) : IM_COL32(250, 250, 250, 250));
            dl->AddRect(a, b, IM_COL32(120, 120, 120, 255));
            UiRect tr = rects[k];
            tr.min.x += openList->size.y * 0.3f;
            p.text(dd->options[k], tr, (b.y - a.y) * 0.5f, Text::Align::Left,
                   IM_COL32(30, 30, 30, 255), 0);
        }
    }

    drawToast(p, map);

    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i) {
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer)
            if (cmd.ElemCount > 0) {
                ++stats.drawCalls;
                stats.triangles += cmd.ElemCount / 3;
            }
    }
    ImGui_ImplOpenGL3_RenderDrawData(data);
}

}  // namespace tv::gl
