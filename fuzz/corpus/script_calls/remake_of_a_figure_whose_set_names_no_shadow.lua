-- A figure made again after a script gave its set's shadow properties a name of another class: it comes back without a shadow, as any figure made from that set
PropertySet("figure.prop", "Shadow Properties", "wave.chore")
Remake("fig", 1)
