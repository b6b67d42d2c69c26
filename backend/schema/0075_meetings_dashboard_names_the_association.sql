-- The meetings dashboard also names the caller's association (its id and name, null for a user
-- without one), so that a client can send the call at once with the session instead of after its
-- own user row and the association's name: the lists and the rights are as before.
create or replace function public.meetings_dashboard(p_limit integer default 80) returns json
language plpgsql security invoker set search_path = '' as $$
declare
  v_association uuid := kelmar.my_association_id();
  v_limit integer := least(greatest(coalesce(p_limit, 80), 1), 200);
  v_meetings json;
  v_ids uuid[];
begin
  if v_association is null then
    return json_build_object('association_id', null, 'association_name', null,
                              'meetings', '[]'::json, 'participants', '[]'::json,
                              'rsvp', '[]'::json, 'attendance', '[]'::json,
                              'agenda', '[]'::json, 'minutes', '[]'::json,
                              'activity', '[]'::json, 'documents', '[]'::json);
  end if;
  perform public.advance_meeting_statuses();
  select coalesce(json_agg(m), '[]'::json), coalesce(array_agg(m.id), '{}')
    into v_meetings, v_ids
    from (select * from public.meetings t
           where t.association_id = v_association
           order by t.start_at, t.id limit v_limit) m;
  return json_build_object(
    'association_id', v_association,
    'association_name', (select a.name from public.associations a where a.id = v_association),
    'meetings', v_meetings,
    'participants', (select coalesce(json_agg(p), '[]'::json)
                       from (select t.id, t.meeting_id, t.user_id, t.display_name, t.email, t.role
                               from public.meeting_participants t
                              where t.meeting_id = any (v_ids)) p),
    'rsvp', (select coalesce(json_agg(r), '[]'::json)
               from (select t.participant_id, t.status from public.meeting_rsvp t
                      where t.meeting_id = any (v_ids)) r),
    'attendance', (select coalesce(json_agg(a), '[]'::json)
                     from (select t.participant_id, t.status, t.arrived_at
                             from public.meeting_attendance t
                            where t.meeting_id = any (v_ids)) a),
    'agenda', (select coalesce(json_agg(g), '[]'::json)
                 from (select * from public.meeting_agenda_items t
                        where t.meeting_id = any (v_ids) order by t.position, t.id) g),
    'minutes', (select coalesce(json_agg(n), '[]'::json)
                  from (select * from public.meeting_minutes t
                         where t.meeting_id = any (v_ids)) n),
    'activity', (select coalesce(json_agg(l), '[]'::json)
                   from (select t.entity_id, t.action, t.description, t.user_name, t.created_at
                           from public.activity_logs t
                          where t.association_id = v_association and t.entity_type = 'meeting'
                            and t.entity_id = any (v_ids::text[])
                          order by t.created_at desc, t.id
                          limit 20 * greatest(cardinality(v_ids), 1)) l),
    'documents', (select coalesce(json_agg(d), '[]'::json)
                    from (select * from public.documents t
                           where t.association_id = v_association and t.is_active
                             and t.document_type in ('meeting_minutes', 'other')
                           order by t.created_at desc, t.id) d));
end
$$;
