# Bash completion for orvane, orvane-gui and orvane-mpi: option words and
# scene files.
_orvane() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local words="--help --version +I +O +O- +FT +FP +FD +FR -F +L +C +B +@ +W +H +SR +ER +SC +EC +Q +A +R +J -J +K
                 +KFI +KFF +KI +KF +SF +EF +MF +MV +TY +TN +TO +MS +MT +MB -MB +MA -MA +Y -Y +Z +V +V0 +VO +VP +D +X
                 +P"
    case $cur in
        +I*|-I*)
            local prefix=${cur:0:2}
            COMPREPLY=($(compgen -f -X '!*.orv' -- "${cur:2}" | sed "s|^|$prefix|"))
            compopt -o filenames 2>/dev/null
            ;;
        +L*|-L*)
            local prefix=${cur:0:2}
            COMPREPLY=($(compgen -d -- "${cur:2}" | sed "s|^|$prefix|"))
            ;;
        [+-]*)
            COMPREPLY=($(compgen -W "$words" -- "$cur"))
            compopt -o nospace 2>/dev/null
            ;;
        *)
            COMPREPLY=($(compgen -f -X '!*.orv' -- "$cur") $(compgen -d -- "$cur"))
            compopt -o filenames 2>/dev/null
            ;;
    esac
}
complete -F _orvane orvane orvane-gui orvane-mpi
