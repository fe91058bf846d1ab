/*
 * Runs an effect as a set of emitters that share one place, state and intensity, and attaches such
 * effects to mesh nodes whose tags ask for them. The constructor fetches an emitter for each item
 * that has one, and Append scales it before storing it. Animate then places and steps the
 * emitters, unless the quality cutoff holds them, and marks the event finished when none has
 * anything left to do.
 */
#include "zr/fx/fxevent.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zr/fx/fxemitters.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxmanager.h"
#include "zr/fx/fxpgroups.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/zrmesh.h"

FXEvent::FXEvent(const char* name, float scale, float timeOffset) : timeoffset(timeOffset), effectscale(scale)
{
    const FXInfoEffect* effect = name && g_fxInfoDatabase ? g_fxInfoDatabase->FindEffect(name) : nullptr;
    if (!effect) {
        finished = 1;
        return;
    }
    for (int i = 0; i < effect->GetItemCount(); i++) {
        FXEmitter* e = g_fxManager ? g_fxManager->GetEffectEmitter(effect, i) : nullptr;
        if (e) {
            Append(e);
            continue;
        }
        const FXInfoItem* item = effect->GetItem(i);
        // An item without an emitter may still carry the quality limit; with several such items
        // the last one wins.
        if (item && item->GetType() == FXINFO_FXMat)
            if (const char* q = item->GetParam("QualityShutoff"))
                qualitycutoff = std::atoi(q);
    }
}

FXEvent::FXEvent(const FXEvent& o)
    : ZR3DObject(o), timeoffset(o.timeoffset), effectscale(o.effectscale), qualitycutoff(o.qualitycutoff)
{
    // Append scales the clones anew, which they need: a cloned multi, event or trail emitter has
    // no child or line until SetScale runs.
    for (FXEmitter* e : o.emitters)
        if (FXEmitter* c = e->Clone())
            Append(c);
}

FXEvent::~FXEvent()
{
    for (FXEmitter* e : emitters)
        delete e;
}

// Takes ownership; the destructor deletes the emitter.
void FXEvent::Append(FXEmitter* e)
{
    e->SetScale(effectscale);
    e->SetTimeOffset(timeoffset);
    emitters.push_back(e);
}

void FXEvent::Animate(float dt)
{
    if (finished)
        return;
    gvector pos;
    quaternion orient(0, 0, 0, 1);
    GetWorldTransform(&pos, &orient);
    if (qualitycutoff > 0) {
        // The quality must be above the cutoff, so cutoff 2 runs at quality 3 and stops at 2.
        // Emitters are told only when this changes, and the event's own state and intensity stay
        // untouched to restore them from.
        if (qualitycutoff < FXEffectQuality()) {
            if (shutoff) {
                shutoff = 0;
                for (FXEmitter* e : emitters) {
                    e->SetState(state);
                    e->SetIntensity(intensity);
                }
            }
        } else {
            if (!shutoff) {
                shutoff = 1;
                for (FXEmitter* e : emitters) {
                    e->SetState(-1);
                    e->SetIntensity(0);
                }
            }
            // A shut-off event gives its emitters no time, so it cannot finish until the quality
            // rises again.
            return;
        }
    }
    int sum = 0;
    for (FXEmitter* e : emitters) {
        e->position = pos;
        e->orientation = orient;
        if (parent)
            e->SetParentVelocity(parent->velocity);
        sum += e->Animate(dt);
    }
    // An emitter returns 0 once it has finished, so the sum is 0 only when all have. An event
    // without emitters ends at its first frame, and one with a trail emitter does not end by
    // itself.
    if (sum == 0)
        finished = 1;
}

void FXEvent::Post(int list)
{
    SetState(1);
    ZRObject::Post(list);
}

void FXEvent::Unpost(int list)
{
    SetState(-1);
    ZRObject::Unpost(list);
}

void FXEvent::SetState(int s)
{
    state = s;
    for (FXEmitter* e : emitters)
        e->SetState(s);
}

void FXEvent::SetIntensity(float i)
{
    intensity = i;
    for (FXEmitter* e : emitters)
        e->SetIntensity(i);
}

void FXEvent::SetParentVelocity(const gvector& v)
{
    for (FXEmitter* e : emitters)
        e->SetParentVelocity(v);
}

namespace {
// The words of a tag: split at blanks, ";" and line ends; the word after a field name at
// blanks and line ends only (so "=" must stand apart, and a ";" may end a value).
struct TagReader {
    const std::string& text;
    size_t pos = 0;

    static bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    // An empty word means the end of the text. For "Type = 4; Scale = 2" the calls give "Type",
    // "=", "4;" and then "Scale", with Value cutting the ";" off the 4.
    std::string Next(bool semicolons)
    {
        while (pos < text.size() && (IsSpace(text[pos]) || (semicolons && text[pos] == ';')))
            pos++;
        const size_t start = pos;
        while (pos < text.size() && !IsSpace(text[pos]) && !(semicolons && text[pos] == ';'))
            pos++;
        return text.substr(start, pos - start);
    }
    void SkipPastSemicolon()
    {
        while (pos < text.size() && text[pos] != ';')
            pos++;
    }
};

// A value word may carry the ";" that ends its field.
std::string Value(std::string w)
{
    const size_t semi = w.find(';');
    return semi == std::string::npos ? w : w.substr(0, semi);
}
}  // namespace

void AttachMeshNodeEffects(ZR3DObject* object)
{
    auto* mo = dynamic_cast<ZRMeshObject*>(object);
    if (!mo || mo->m_lods.empty() || !mo->m_lods.front().mesh)
        return;
    // Only the first level of detail is searched for tagged nodes.
    const ZRMesh* mesh = mo->m_lods.front().mesh;
    if (!mesh->m_nodes)
        return;
    for (const ZRMeshNode& node : *mesh->m_nodes) {
        if (!node.extra || node.extrabytes == 0 || node.type != 0)
            continue;
        const std::string tag = ZRMeshNodeTag(node);
        if (tag.empty() || std::isdigit(static_cast<unsigned char>(tag[0])))
            continue;
        TagReader r{tag};
        bool typed = false;
        int type = 0;
        // The node's name serves as the effect's name unless the tag gives an Effect.
        std::string effect = node.name ? node.name : "";
        float scale = 1, timeOffset = 0;
        for (;;) {
            const std::string word = r.Next(true);
            if (word.empty())
                break;
            const bool field = word == "Type" || word == "Effect" || word == "Index" || word == "Scale" ||
                               word == "TimeOffset";
            if (!field) {
                r.SkipPastSemicolon();
                continue;
            }
            const std::string eq = r.Next(false);
            if (eq.empty() || eq[0] != '=')
                continue;
            const std::string value = Value(r.Next(false));
            if (word == "Type") {
                type = std::atoi(value.c_str());
                typed = true;
            } else if (word == "Effect") {
                effect = value;
            } else if (word == "Scale") {
                scale = float(std::atof(value.c_str()));
            } else if (word == "TimeOffset") {
                // Repeated offsets add up, while for the other fields the last value counts.
                timeOffset += float(std::atof(value.c_str()));
            }
        }
        if (!typed) {
            LogPrintMsgLevel(1, 126, node.name ? node.name : "", tag.c_str());
            continue;
        }
        if (type != 4)
            continue;
        auto* event = new FXEvent(effect.c_str(), scale, timeOffset);
        // The node's placement is used as the event's place under the object, so the event becomes
        // its child.
        event->position = node.position;
        event->orientation = node.orientation;
        object->AddChild(event);
    }
}
