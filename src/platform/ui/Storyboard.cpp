/*
 * Keeps one process-wide registry of scene factories, initial scenes and segues keyed by
 * storyboard name, and hands out one shared Storyboard per name. A Storyboard looks up the entries
 * under its own name. Instantiating a scene calls its factory and ties the new controller back to
 * the board. segueFrom finds a segue by the source's className(), makes its destination and wraps
 * both in a StoryboardSegue, whose perform shows it.
 */
#include "platform/ui/Storyboard.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

namespace {

struct SegueEntry {
    std::string destination;
    SegueKind kind;
};

struct Registry {
    std::map<std::string, std::map<std::string, Storyboard::Factory>> scenes;
    std::map<std::string, std::string> initial;
    // storyboard -> source class -> segue -> entry
    std::map<std::string, std::map<std::string, std::map<std::string, SegueEntry>>> segues;
    // One shared Storyboard per name, made by storyboardWithName.
    std::map<std::string, std::shared_ptr<Storyboard>> boards;
};

Registry& registry() {
    // A function-local static is built on first use, so calls made during static initialisation
    // elsewhere still find it built.
    static Registry r;
    return r;
}

} // namespace

void StoryboardSegue::perform() {
    if (!source_ || !destination_) return;
    if (kind_ == SegueKind::Push) {
        // A push goes on the source's navigation stack, or onto the source itself when it is a
        // navigation controller. With neither, it falls through to a modal presentation.
        if (auto* nav = source_->navigationController()) {
            nav->pushViewController(destination_, true);
            return;
        }
        if (auto* nav = dynamic_cast<NavigationController*>(source_)) {
            nav->pushViewController(destination_, true);
            return;
        }
    }
    source_->presentViewController(destination_, true);
}

std::shared_ptr<Storyboard> Storyboard::storyboardWithName(const std::string& name) {
    auto& board = registry().boards[name];
    // Built with new because the constructor is private. The cached entry makes later calls return
    // the same board.
    if (!board) board = std::shared_ptr<Storyboard>(new Storyboard(name));
    return board;
}

void Storyboard::registerScene(const std::string& storyboard, const std::string& identifier,
                               Factory factory) {
    // A later registration under the same identifier replaces the earlier factory.
    registry().scenes[storyboard][identifier] = std::move(factory);
}

void Storyboard::registerInitialScene(const std::string& storyboard, const std::string& identifier) {
    registry().initial[storyboard] = identifier;
}

void Storyboard::registerSegue(const std::string& sourceClass, const std::string& segue,
                               const std::string& destinationIdentifier, SegueKind kind,
                               const std::string& storyboard) {
    registry().segues[storyboard][sourceClass][segue] = {destinationIdentifier, kind};
}

std::shared_ptr<ViewController>
Storyboard::instantiateViewControllerWithIdentifier(const std::string& identifier) {
    // operator[] adds an empty scene table for a board with no registrations, so the lookup simply
    // misses.
    auto& scenes = registry().scenes[name_];
    auto it = scenes.find(identifier);
    if (it == scenes.end() || !it->second) return nullptr;
    auto vc = it->second();
    // shared_from_this works here because boards come from storyboardWithName, which holds each
    // one in a shared_ptr.
    if (vc) vc->setStoryboard(shared_from_this());
    return vc;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() {
    auto it = registry().initial.find(name_);
    if (it == registry().initial.end()) return nullptr;
    return instantiateViewControllerWithIdentifier(it->second);
}

std::unique_ptr<StoryboardSegue> Storyboard::segueFrom(ViewController& source,
                                                       const std::string& identifier) {
    auto& bySource = registry().segues[name_];
    // Matches the exact className() string, so a subclass with its own name does not get the
    // segues registered for its base.
    auto src = bySource.find(source.className());
    if (src == bySource.end()) return nullptr;
    auto seg = src->second.find(identifier);
    if (seg == src->second.end()) return nullptr;
    auto dest = instantiateViewControllerWithIdentifier(seg->second.destination);
    // A missing destination scene, or a factory that returns nullptr, gives no segue.
    if (!dest) return nullptr;
    // The segue keeps a raw pointer to the source, so it must not outlive it.
    return std::make_unique<StoryboardSegue>(identifier, &source, dest, seg->second.kind);
}

} // namespace platform::ui
