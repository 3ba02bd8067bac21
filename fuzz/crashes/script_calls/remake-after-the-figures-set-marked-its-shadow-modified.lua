-- The figure's set's "Shadow Properties" marked modified (the figure sees its set's key) while its shadow is gone: the remake's frame makes the shadow under the freed name
Remake("fig_shadow", 1)
PropertySetModified("figure.prop", "Shadow Properties")
Remake("fig_shadow", 1)
