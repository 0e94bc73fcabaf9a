; Writes a 200-byte SEQ file "T" through the drive and reads it back, pass after pass, for as
; long as it runs. Place at $C000 and start there. PASSES counts the finished passes, ERRORS the
; bytes that came back different from what was written (byte n of the file is n).

SETLFS   = $FFBA
SETNAM   = $FFBD
OPEN     = $FFC0
CLOSE    = $FFC3
CHKIN    = $FFC6
CHKOUT   = $FFC9
CLRCHN   = $FFCC
CHRIN    = $FFCF
CHROUT   = $FFD2
INDEX    = $FB            ; zero page free for programs
PASSES   = $C1F0          ; 16 bits
ERRORS   = $C1F2          ; 16 bits
LENGTH   = 200

        * = $BFFE
        .word $C000

        * = $C000
pass    lda #wname_end-wname
        ldx #<wname
        ldy #>wname
        jsr open2
        ldx #2
        jsr CHKOUT
        lda #0
        sta INDEX
put     lda INDEX
        jsr CHROUT
        inc INDEX
        lda INDEX
        cmp #LENGTH
        bne put
        jsr CLRCHN
        lda #2
        jsr CLOSE

        lda #rname_end-rname
        ldx #<rname
        ldy #>rname
        jsr open2
        ldx #2
        jsr CHKIN
        lda #0
        sta INDEX
get     jsr CHRIN
        cmp INDEX
        beq same
        inc ERRORS
        bne same
        inc ERRORS+1
same    inc INDEX
        lda INDEX
        cmp #LENGTH
        bne get
        jsr CLRCHN
        lda #2
        jsr CLOSE
        inc PASSES
        bne pass
        inc PASSES+1
        jmp pass

open2   jsr SETNAM
        lda #2
        ldx #8
        ldy #2
        jsr SETLFS
        jmp OPEN

wname   .asc "@0:T,S,W"
wname_end
rname   .asc "T,S,R"
rname_end
