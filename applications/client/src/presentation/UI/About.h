#pragma once
// The About box of both roles: the product's name, its full version and the maker, in the
// generic information dialog over the given window; it returns at once. Main thread.
class QWidget;
namespace application::service {
class DO_Repository;
}

class About {
public:
    // The customer module's.
    static void showAdhoc(QWidget* parent, application::service::DO_Repository& objects);
    // The Rareri-Doza's.
    static void show(QWidget* parent, application::service::DO_Repository& objects);
};
