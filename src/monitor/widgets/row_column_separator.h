#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <ranges>
#include <type_traits>
#include <utility>

namespace km {

// A lazy sequence of the elements of a range with a separator between each two of them: the
// first element, then the separator and the next element for each further element. An empty
// range gives nothing. Every separator yielded is the one object the view holds. The range must
// not change while the view is walked (its iterators must stay valid).
template <std::ranges::view V, typename T>
class SeparatorView : public std::ranges::view_interface<SeparatorView<V, T>> {
  public:
    using Reference = std::common_reference_t<std::ranges::range_reference_t<V>, const T&>;

    class Iterator {
      public:
        using value_type = std::remove_cvref_t<Reference>;
        using difference_type = std::ptrdiff_t;
        using iterator_concept = std::forward_iterator_tag;

        Iterator() = default;
        Iterator(const SeparatorView* view, std::ranges::iterator_t<const V> it)
            : _view(view), _it(std::move(it)) {}

        Reference operator*() const {
            if (_atSeparator) return _view->_separator;
            return *_it;
        }
        Iterator& operator++() {
            if (_atSeparator) {
                _atSeparator = false;
            } else if (++_it != std::ranges::end(_view->_base)) {
                _atSeparator = true;
            }
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) {
            return a._it == b._it && a._atSeparator == b._atSeparator;
        }
        friend bool operator==(const Iterator& a, std::default_sentinel_t) { return a._atEnd(); }

      private:
        bool _atEnd() const { return !_atSeparator && _it == std::ranges::end(_view->_base); }

        const SeparatorView* _view = nullptr;
        std::ranges::iterator_t<const V> _it{};
        bool _atSeparator = false;
    };

    SeparatorView(V base, T separator) : _base(std::move(base)), _separator(std::move(separator)) {}

    Iterator begin() const { return Iterator(this, std::ranges::begin(_base)); }
    std::default_sentinel_t end() const { return {}; }

  private:
    V _base;
    T _separator;
};

// `range` with `separator` between its elements, as a lazy view (see SeparatorView).
template <std::ranges::viewable_range R, typename T>
auto separator(R&& range, T separator) {
    using V = std::views::all_t<R>;
    return SeparatorView<V, T>(std::views::all(std::forward<R>(range)), std::move(separator));
}

}  // namespace km
