"""The bcgfilter plug-ins in Krita: Filter > Adjust > Brightness / Contrast / Gamma... (and
an entry for each further plug-in) adjusts the active layer through the plug-in's own dialog."""

from krita import Krita

from .extension import BcgExtension

Krita.instance().addExtension(BcgExtension(Krita.instance()))
