// The labels' font, bundled with the pages: the text renderer would otherwise fetch its default
// font from the internet. The woff form is one that the text renderer's parser reads.
import robotoLatin from '@fontsource/roboto/files/roboto-latin-400-normal.woff?url';

export const LABEL_FONT: string = robotoLatin;
