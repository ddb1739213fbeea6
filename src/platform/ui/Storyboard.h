// Storyboards as registries in code: scenes made by factories under an identifier, and named
// segues from a screen class to a scene, shown by a push or modally.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform::ui {

class ViewController;

enum class SegueKind { Push, Modal };

class StoryboardSegue {
  public:
    StoryboardSegue(std::string identifier, ViewController* source,
                    std::shared_ptr<ViewController> destination, SegueKind kind)
        : identifier_(std::move(identifier)), source_(source), destination_(std::move(destination)),
          kind_(kind) {}
    const std::string& identifier() const { return identifier_; }
    ViewController* sourceViewController() const { return source_; }
    std::shared_ptr<ViewController> destinationViewController() const { return destination_; }
    SegueKind kind() const { return kind_; }
    // Shows the destination: pushed on the source's navigation stack (modal when there is none),
    // or presented.
    void perform();

  private:
    std::string identifier_;
    ViewController* source_;
    std::shared_ptr<ViewController> destination_;
    SegueKind kind_;
};

class Storyboard : public std::enable_shared_from_this<Storyboard> {
  public:
    using Factory = std::function<std::shared_ptr<ViewController>()>;

    static std::shared_ptr<Storyboard> storyboardWithName(const std::string& name);
    static void registerScene(const std::string& storyboard, const std::string& identifier, Factory factory);
    static void registerInitialScene(const std::string& storyboard, const std::string& identifier);
    // A segue named `segue` from screens whose className() is `sourceClass`.
    static void registerSegue(const std::string& sourceClass, const std::string& segue,
                              const std::string& destinationIdentifier, SegueKind kind,
                              const std::string& storyboard = "Main");

    const std::string& name() const { return name_; }
    // nullptr for an unknown identifier.
    std::shared_ptr<ViewController> instantiateViewControllerWithIdentifier(const std::string& identifier);
    std::shared_ptr<ViewController> instantiateInitialViewController();
    // The segue with its destination made, or nullptr when the source has no such segue.
    std::unique_ptr<StoryboardSegue> segueFrom(ViewController& source, const std::string& identifier);

  private:
    explicit Storyboard(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

} // namespace platform::ui
